// The steps that look at the library and the backend as files: what WQIM
// would make of a backend, and the versions.
#include <system_error>

#include "BackendCheck.h"
#include "Runner.h"
#include "Steps.h"
#include "System.h"

namespace wqimhost {

StepResult performCheckBackend(Runner& runner, const Step& step) {
    fs::path file;
    // A path given in the step goes through the runner's resolved; otherwise the installed backend
    // is looked for in its folder.
    if (step.path) {
        file = runner.resolved(*step.path);
    } else {
        std::string problem;
        const fs::path folder = backendFolder(problem);
        if (folder.empty())
            return runner.failed(step, "the backend's folder is unknown: " + problem, kExitHost);
        file = folder / backendFileName();
        std::error_code error;
        // Asked before the check, so that a backend not installed gets a message of its own, with
        // a hint at the other form of the command.
        if (!fs::exists(file, error))
            return runner.failed(step, "no backend in " + pathText(folder) + " (check-backend PATH checks a file)",
                                 kExitHost);
    }
    const BackendDiagnosis diagnosis = checkBackend(file);
    // The diagnosis is reported before its problem is looked at, so the findings are shown for a
    // file that fails too.
    runner.reporter().backendChecked(diagnosis);
    if (diagnosis.problem)
        return runner.failed(step, diagnosis.path + " cannot serve as the backend: " + *diagnosis.problem, kExitHost);
    return std::nullopt;
}

StepResult performVersion(Runner& runner, const Step& step) {
    VersionReport report;
    report.tool = WQIM_VERSION_STRING;
    std::string problem;
    const bool loaded = runner.loadLibrary(problem);
    // When the load fails, the report still goes out with the tool's own version, and the problem
    // follows as the failure of the step.
    if (loaded) {
        const LibraryVersion version = libraryVersion(runner.library().path());
        report.library = pathText(version.file);
        report.libraryVersion = version.version;
        report.source = version.source;
    }
    runner.reporter().versions(report);
    return loaded ? std::nullopt : std::optional<int>(runner.failed(step, problem, kExitHost));
}

} // namespace wqimhost
