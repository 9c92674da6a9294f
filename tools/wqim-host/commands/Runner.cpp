#include "Runner.h"

#include <cstdio>
#include <system_error>

#include "BackendCheck.h"
#include "Commands.h"
#include "Console.h"
#include "LogFile.h"
#include "OutputFile.h"
#include "Script.h"
#include "System.h"
#include "Xml.h"

namespace wqimhost {
namespace {

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

Runner::Runner(const Invocation& invocation)
    : invocation_(invocation),
      reporter_(invocation.json ? jsonReporter() : textReporter(Console::get().terminal() && !invocation.plain)) {}

int Runner::run() {
    std::vector<Step> steps = invocation_.steps;
    if (invocation_.script) {
        ArgumentError error;
        if (!readScript(*invocation_.script, invocation_.defaults, steps, error)) {
            tell("", error.message);
            if (!error.unreadable)
                Console::get().errorLine("see \"wqim-host help" + (error.topic.empty() ? "" : " " + error.topic) + "\"");
            return finish(error.unreadable ? kExitHost : kExitUsage);
        }
        scriptPath_ = pathFromText(*invocation_.script);
    }
    // Nothing starts before every request document, the library and the
    // file of the exit code are known good.
    for (Step& step : steps)
        if (!readRequest(step))
            return finish(kExitHost);
    if (const std::optional<int> stop = checkFiles())
        return finish(stop);
    defaults_ = invocation_.defaults;
    if (invocation_.installBackend) {
        std::string problem;
        if (!backend_.install(pathFromText(*invocation_.installBackend), invocation_.keepBackend, problem)) {
            tell("", problem);
            return finish(kExitHost);
        }
        reporter_->backendInstalled(pathText(backend_.path()));
    }
    for (const Step& step : steps) {
        if (const std::optional<int> stop = perform(step))
            return finish(stop);
        if (workflow_ && workflow_->interrupted())
            return finish(std::nullopt);
    }
    return finish(std::nullopt);
}

// What the command line names besides the steps' own files.
std::optional<int> Runner::checkFiles() {
    std::error_code error;
    if (invocation_.library && !fs::is_regular_file(pathFromText(*invocation_.library), error)) {
        tell("", "no library at " + *invocation_.library + " (--library)");
        return kExitHost;
    }
    if (invocation_.exitCodeFile) {
        // Opened for appending, which changes nothing there; made and taken
        // away again when it is not there yet.
        const fs::path file = pathFromText(*invocation_.exitCodeFile);
        const bool existed = fs::exists(fs::symlink_status(file, error));
        OutputFile out;
        std::string refusal;
        if (!out.open(file, OutputFile::Mode::kAppend, refusal)) {
            tell("", (refusal.rfind("cannot write ", 0) == 0 ? "cannot write the exit code into " + pathText(file)
                                                              : refusal) +
                         " (--exit-code)");
            return kExitHost;
        }
        if (!existed)
            fs::remove(file, error);
    }
    return std::nullopt;
}

void Runner::tell(const std::string& where, const std::string& message) {
    problemTold_ = true;
    reporter_->problem(where, message);
}

// The workflow ended once nothing can report any more, then the status.
int Runner::finish(std::optional<int> stop) {
    if (workflow_ && workflow_->running()) {
        if (workflow_->pending())
            if (const std::optional<int> settled = settle(stop))
                stop = settled;
        workflow_->end();
    }
    std::optional<int32_t> code;
    if (workflow_ && workflow_->ended())
        code = workflow_->exitCode();
    // Ctrl+C counts when it cut something short, not when the operation it
    // would have cancelled succeeded all the same.
    int status = workflow_ && workflow_->interrupted() && workflow_->cutShort() ? kExitInterrupted
                 : stop                                                         ? *stop
                 : code && *code != 0                                           ? kExitWorkflow
                                                                                : kExitSuccess;
    if (code && invocation_.exitCodeFile && !writeExitCode(*code) && status == kExitSuccess)
        status = kExitHost;
    // The last word of a workflow or a failure; a log followed until
    // Ctrl+C ends as its stream does.
    if (workflow_ || problemTold_ || (status != kExitSuccess && status != kExitInterrupted))
        reporter_->exited(status, code);
    return status;
}

bool Runner::writeExitCode(int32_t code) {
    const fs::path file = pathFromText(*invocation_.exitCodeFile);
    OutputFile out;
    std::string refusal;
    if (out.open(file, OutputFile::Mode::kTruncate, refusal)) {
        out.stream() << code << "\n";
        if (out.stream().flush())
            return true;
        refusal = "cannot write " + pathText(file);
    }
    tell("", refusal.rfind("cannot write ", 0) == 0 ? "cannot write the exit code into " + pathText(file) : refusal);
    return false;
}

// A run that stops early (a failed step, Ctrl+C) cancels at once; at the
// end of the steps the tool first waits, then cancels. When even the
// cancel brings no final event, the operation is abandoned.
std::optional<int> Runner::settle(std::optional<int> stop) {
    const double seconds = invocation_.timeout;
    if (!stop && !workflow_->interrupted()) {
        const Workflow::Waited waited = workflow_->waitForFinals(milliseconds(seconds));
        if (waited == Workflow::Waited::Done)
            return stop;
        if (waited == Workflow::Waited::Abandoned)
            abandon("Ctrl+C again", kExitInterrupted);
        stop = kExitTimeout;
        if (!workflow_->cancelSent()) {
            reporter_->timedOut(seconds);
            workflow_->cancel();
        }
    } else if (!workflow_->cancelSent()) {
        workflow_->cancel();
    }
    const Workflow::Waited waited = workflow_->waitForFinals(milliseconds(seconds));
    if (waited == Workflow::Waited::Done)
        return stop;
    if (waited == Workflow::Waited::Abandoned)
        abandon("Ctrl+C again", kExitInterrupted);
    abandon("no final event within " + secondsText(seconds) + " s of the cancel",
            workflow_->interrupted() ? kExitInterrupted : kExitTimeout);
}

// Ending the workflow now would let the operation report into a library
// that has let go of it: the process leaves as it stands, after putting
// back what it changed in WQBox.
void Runner::abandon(const std::string& reason, int status) {
    reporter_->abandoned(reason);
    std::string problem;
    if (!backend_.restore(problem))
        tell("", problem);
    reporter_->exited(status, std::nullopt);
    Console::get().releaseEcho();
    quickExit(status);
}

std::string Runner::where(const Step& step) const {
    return step.line ? *invocation_.script + ":" + std::to_string(step.line) : std::string();
}

int Runner::failed(const Step& step, const std::string& message, int code) {
    tell(where(step), message);
    return code;
}

// In a script a call must return 0 unless its step says otherwise.
std::optional<int32_t> Runner::expected(const Step& step) const {
    if (step.expect)
        return step.expect;
    return step.line ? std::optional<int32_t>(0) : std::nullopt;
}

std::optional<int> Runner::check(const Step& step, const char* what, int32_t result) {
    const std::optional<int32_t> wanted = expected(step);
    if (wanted && result != *wanted)
        return failed(step, std::string(what) + " returned " + std::to_string(result) + ", expected " +
                                std::to_string(*wanted), kExitExpected);
    return std::nullopt;
}

fs::path Runner::resolved(const std::string& path) const {
    const fs::path given = pathFromText(path);
    if (given.is_relative() && !scriptPath_.empty())
        return scriptPath_.parent_path() / given;
    return given;
}

// The request file of a step, read and checked once.
bool Runner::readRequest(Step& step) {
    if (!step.request.requestFile)
        return true;
    const fs::path file = resolved(*step.request.requestFile);
    std::string bytes;
    if (!readFile(file, bytes)) {
        failed(step, "cannot read the request " + pathText(file), kExitHost);
        return false;
    }
    const std::string text = decodeText(bytes);
    XmlElement root;
    if (!parseXml(text, root)) {
        failed(step, "the request " + pathText(file) + " is not an XML document", kExitHost);
        return false;
    }
    if (root.name != "DriverInfo") {
        failed(step, "the request " + pathText(file) + " is not a request document: its document element is <" +
                         root.name + ">, not <DriverInfo>", kExitHost);
        return false;
    }
    step.request.requestText = text;
    return true;
}

bool Runner::loadLibrary(std::string& problem) {
    if (!library_.path().empty())
        return true;
    const std::optional<fs::path> given =
        invocation_.library ? std::optional<fs::path>(pathFromText(*invocation_.library)) : std::nullopt;
    return library_.load(given, problem);
}

// Why a start failed, in one line.
std::string Runner::startProblem(int32_t result) const {
    std::string problem;
    const fs::path folder = backendFolder(problem);
    if (folder.empty())
        return "the backend's folder is unknown: " + problem;
    std::error_code error;
    const fs::path file = folder / backendFileName();
    if (!fs::exists(file, error))
        return "no backend in " + pathText(folder) + " (--install-backend PATH puts one there)";
    const BackendDiagnosis diagnosis = checkBackend(file);
    if (diagnosis.problem)
        return diagnosis.path + ": " + *diagnosis.problem;
    return "the backend refused the session (wqpimCreateSession returned " +
           (result == 1 ? std::string("1 or 101") : std::to_string(result)) + ")";
}

std::optional<int> Runner::ensureWorkflow(const Step& step) {
    if (workflow_)
        return std::nullopt;
    std::string problem;
    if (!loadLibrary(problem))
        return failed(step, problem, kExitHost);
    Console::get().holdEcho();
    workflow_ = std::make_unique<Workflow>(library_.exports(), *reporter_, pathText(library_.path()),
                                           invocation_.hostLog);
    const int32_t result = workflow_->start(step.mode ? step.mode : invocation_.mode);
    if (result != 0)
        return failed(step,
                      "the workflow did not start (result " + std::to_string(result) + "): " + startProblem(result),
                      kExitHost);
    return std::nullopt;
}

std::optional<int> Runner::perform(const Step& given) {
    Step step = given;
    step.request.fillFrom(defaults_);
    if (step.command->has(kStartsWorkflow))
        if (const std::optional<int> stop = ensureWorkflow(step))
            return stop;
    // One operation at a time: the library's events do not say whose they are.
    if (step.command->has(kWaitsAlone) && workflow_->pending()) {
        Step wait;
        wait.command = findCommand("wait", kScriptStep);
        wait.line = step.line;
        wait.implicit = true;
        if (const std::optional<int> stop = wait.command->perform(*this, wait))
            return stop;
        if (workflow_->interrupted())
            return std::nullopt;
    }
    return step.command->perform(*this, step);
}

int run(const Invocation& invocation) { return Runner(invocation).run(); }

} // namespace wqimhost
