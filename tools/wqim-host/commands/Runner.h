// Carries out what the command line asks: its steps, or a script's, in one
// workflow. The steps (Steps.h) do their work through what the runner
// holds: the reporter, the library, the workflow and the defaults.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Arguments.h"
#include "Library.h"
#include "MachineFiles.h"
#include "Reporter.h"
#include "Workflow.h"

namespace wqimhost {

// The exit statuses: the workflow's outcome (0, 1) and the tool's own
// failures never share a value. `wqim-host help` shows this table.
enum : int {
    kExitSuccess = 0,      // the workflow ended with exit code 0, or there was none
    kExitWorkflow = 1,     // the workflow ended with another exit code
    kExitUsage = 2,        // bad arguments or a bad script: nothing was started
    kExitHost = 3,         // the library, the backend or a file could not be used
    kExitExpected = 4,     // a result or exit code was not the one expected
    kExitTimeout = 5,      // an operation told no end within the timeout
    kExitInterrupted = 130 // Ctrl+C
};

// The exit status. An operation that must be abandoned ends the process
// from within, without ending the workflow.
int run(const Invocation& invocation);

class Runner {
public:
    explicit Runner(const Invocation& invocation);
    int run();

    const Invocation& invocation() const { return invocation_; }
    Reporter& reporter() { return *reporter_; }
    RequestOptions& defaults() { return defaults_; }
    // Loaded once, at the first step that needs it; false with a reason.
    bool loadLibrary(std::string& problem);
    const Library& library() const { return library_; }
    // The workflow, once a step that starts it has run; null before.
    Workflow* workflow() { return workflow_.get(); }

    // A failed step: reported, and the code the tool ends with.
    int failed(const Step& step, const std::string& message, int code);
    // A call's result against the one the step expects, if any.
    std::optional<int> check(const Step& step, const char* what, int32_t result);
    // A path of a step: a script's files lie beside it.
    std::filesystem::path resolved(const std::string& path) const;
    // Waits until no operation can report any more; the status it sets.
    std::optional<int> settle(std::optional<int> stop);
    // Leaves the process as it stands, the workflow not ended.
    [[noreturn]] void abandon(const std::string& reason, int status);

    // A problem of the tool's own, told (on standard error, and as a JSON
    // event with --json).
    void tell(const std::string& where, const std::string& message);

private:
    std::optional<int> checkFiles();
    int finish(std::optional<int> stop);
    bool writeExitCode(int32_t code);
    std::string where(const Step& step) const;
    std::optional<int32_t> expected(const Step& step) const;
    bool readRequest(Step& step);
    std::string startProblem(int32_t result) const;
    std::optional<int> ensureWorkflow(const Step& step);
    std::optional<int> perform(const Step& step);

    const Invocation& invocation_;
    std::unique_ptr<Reporter> reporter_;
    BackendInstallation backend_;  // removed once the library is gone
    Library library_;  // outlives the workflow
    std::unique_ptr<Workflow> workflow_;
    RequestOptions defaults_;
    std::filesystem::path scriptPath_;
    bool problemTold_ = false;
};

} // namespace wqimhost
