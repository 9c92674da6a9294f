/*
 * Carries out a parsed invocation, from the first checks to the exit status. run gathers the steps
 * from the invocation or its script, reads the request documents, installs a backend when asked
 * and hands the steps to perform one by one. A step gives nullopt to go on or an exit code to
 * stop, and finish then settles pending operations, ends the workflow and picks the status. The
 * library and the workflow are created by the first step that needs them and shared by later ones.
 * abandon is the way out that skips all this and never returns.
 */
#include "Runner.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "BackendCheck.h"
#include "Console.h"
#include "FileSteps.h"
#include "LogFile.h"
#include "MachineFiles.h"
#include "Reporter.h"
#include "Script.h"
#include "System.h"
#include "Workflow.h"
#include "Xml.h"

namespace wqimhost {
namespace {

// Fractions of a millisecond are cut: 1.5 gives 1500 ms, 0.0015 gives 1 ms.
std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// %g drops trailing zeros, so 30.0 reads "30" and 2.5 stays "2.5".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Sets WQPIM_SCENARIO for the length of one call, where a backend reads it.
class ScenarioVariable {
public:
    // Without a scenario the variable keeps whatever the user's environment holds; it is neither
    // changed nor restored.
    explicit ScenarioVariable(const std::optional<std::string>& scenario) : active_(scenario.has_value()) {
        if (active_) {
            // Read before the variable is overwritten, so that the destructor can put the old
            // value back.
            saved_ = environment("WQPIM_SCENARIO");
            setEnvironment("WQPIM_SCENARIO", scenario);
        }
    }
    ~ScenarioVariable() {
        if (active_)
            setEnvironment("WQPIM_SCENARIO", saved_);
    }

private:
    bool active_;
    std::optional<std::string> saved_;
};

std::optional<WideText> wide(const std::optional<std::string>& text) {
    return text ? std::optional<WideText>(fromUtf8(*text)) : std::nullopt;
}

class Runner {
public:
    // JSON wins over the text forms; the live bar needs a terminal and no plain option.
    explicit Runner(const Invocation& invocation)
        : invocation_(invocation),
          reporter_(invocation.json ? jsonReporter() : textReporter(Console::get().terminal() && !invocation.plain)) {}

    int run() {
        std::vector<Step> steps = invocation_.steps;
        if (invocation_.script) {
            ArgumentError error;
            // A script that cannot be read is told on the console and returns without finish,
            // since nothing has been started or installed yet.
            if (!readScript(*invocation_.script, invocation_.defaults, steps, error)) {
                Console::get().errorLine("wqim-host: " + error.message);
                Console::get().errorLine("see \"wqim-host help" + (error.topic.empty() ? "" : " " + error.topic) + "\"");
                return kExitUsage;
            }
            // Has to be set before the requests are read below, because resolved looks for a
            // script's relative files beside it.
            scriptPath_ = pathFromText(*invocation_.script);
        }
        // Nothing starts before every request document is known good.
        for (Step& step : steps)
            if (!readRequest(step))
                return finish(kExitHost);
        // Starts as the invocation's defaults and is replaced by each Defaults step as the run
        // reaches it.
        defaults_ = invocation_.defaults;
        // Done before the first step, because a step may start the workflow, which needs the
        // backend in its folder.
        if (invocation_.installBackend) {
            std::string problem;
            if (!backend_.install(pathFromText(*invocation_.installBackend), invocation_.keepBackend, problem)) {
                reporter_->problem("", problem);
                return finish(kExitHost);
            }
            reporter_->backendInstalled(pathText(backend_.path()));
        }
        for (const Step& step : steps) {
            if (const std::optional<int> stop = perform(step))
                return finish(stop);
            // An interrupt stops the run without a code, as finish itself turns it into
            // kExitInterrupted.
            if (workflow_ && workflow_->interrupted())
                return finish(std::nullopt);
        }
        return finish(std::nullopt);
    }

private:
    // The workflow ended once nothing can report any more, then the status.
    int finish(std::optional<int> stop) {
        // Not entered when no workflow was made or an End step has already ended it. Pending
        // operations are settled before end, and a code from settle replaces the one the run
        // stopped with.
        if (workflow_ && workflow_->running()) {
            if (workflow_->pending())
                if (const std::optional<int> settled = settle(stop))
                    stop = settled;
            workflow_->end();
        }
        // Stays empty unless the workflow has ended; then no exit code file is written and the
        // status rests on the steps alone.
        std::optional<int32_t> code;
        if (workflow_ && workflow_->ended())
            code = workflow_->exitCode();
        // The first match wins: an interrupt beats a failed step's code, and that beats a non-zero
        // workflow code. A run stopped by kExitExpected keeps that status even if the workflow
        // ended with 5.
        int status = workflow_ && workflow_->interrupted() ? kExitInterrupted
                     : stop                                 ? *stop
                     : code && *code != 0                   ? kExitWorkflow
                                                            : kExitSuccess;
        // The file is written whatever the status is, but a failed write changes only a success
        // into kExitHost, so an earlier failure is not hidden.
        if (code && invocation_.exitCodeFile && !writeExitCode(*code) && status == kExitSuccess)
            status = kExitHost;
        if (workflow_)
            reporter_->exited(status, code);
        return status;
    }

    bool writeExitCode(int32_t code) {
        const fs::path file = pathFromText(*invocation_.exitCodeFile);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << code << "\n";
        // Flushing brings write errors out while they can still be reported; the test also fails
        // when the file could not be opened.
        if (out.flush())
            return true;
        reporter_->problem("", "cannot write the exit code into " + pathText(file));
        return false;
    }

    // Waits until no operation can report any more. A run that stops early
    // (a failed step, Ctrl+C) cancels at once; at the end of the steps the
    // tool first waits, then cancels. When even the cancel brings no final
    // event, the operation is abandoned. The status it sets, if any.
    std::optional<int> settle(std::optional<int> stop) {
        // Each wait gets the whole timeout. With 30 s, an operation that ignores the cancel can
        // take about 60 s at the end of the steps, and about 30 s after an early stop, which has
        // only the second wait.
        const double seconds = invocation_.timeout;
        if (!stop && !workflow_->interrupted()) {
            const Workflow::Waited waited = workflow_->waitForFinals(milliseconds(seconds));
            if (waited == Workflow::Waited::Done)
                return stop;
            if (waited == Workflow::Waited::Abandoned)
                abandon("Ctrl+C again", kExitInterrupted);
            // Kept even if the cancel then brings the final events, so a run that needed it does
            // not count as a success.
            stop = kExitTimeout;
            // A cancel already sent is not repeated; the wait below still gives it time to take
            // effect.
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
    [[noreturn]] void abandon(const std::string& reason, int status) {
        reporter_->abandoned(reason);
        std::string problem;
        // Called explicitly because this path never returns to let the destructor of backend_ do
        // it. A failure is reported but does not change the status.
        if (!backend_.restore(problem))
            reporter_->problem("", problem);
        // No workflow code is passed, since the workflow has not been ended.
        reporter_->exited(status, std::nullopt);
        Console::get().releaseEcho();
        quickExit(status);
    }

    std::string where(const Step& step) const {
        // A non-zero line marks a step read from a script, so the script's name is there to be
        // dereferenced.
        return step.line ? *invocation_.script + ":" + std::to_string(step.line) : std::string();
    }

    // A failed step: reported, and the code the tool ends with.
    int failed(const Step& step, const std::string& message, int code) {
        reporter_->problem(where(step), message);
        return code;
    }

    // The result a call of this step must have, if any: in a script 0
    // unless the step says otherwise.
    std::optional<int32_t> expected(const Step& step) const {
        // A call given outside a script without an expectation may therefore return anything and
        // the run goes on, while the same call in a script fails on any result but 0.
        if (step.expect)
            return step.expect;
        return step.line ? std::optional<int32_t>(0) : std::nullopt;
    }

    // The common last part of the steps that call the library. A script's install that returns 3
    // and has no expectation gives "install returned 3, expected 0" and kExitExpected.
    std::optional<int> check(const Step& step, const char* what, int32_t result) {
        const std::optional<int32_t> wanted = expected(step);
        if (wanted && result != *wanted)
            return failed(step, std::string(what) + " returned " + std::to_string(result) + ", expected " +
                                    std::to_string(*wanted), kExitExpected);
        return std::nullopt;
    }

    fs::path resolved(const std::string& path) const {
        const fs::path given = pathFromText(path);
        // With the script jobs/a.txt, "req.xml" becomes jobs/req.xml. Without a script the path
        // stays relative to the working directory, and an absolute path is never changed.
        if (given.is_relative() && !scriptPath_.empty())
            return scriptPath_.parent_path() / given;  // a script's files lie beside it
        return given;
    }

    // The request file of an install or update step, read and checked once.
    bool readRequest(Step& step) {
        // Steps that have no request file have nothing to check and pass.
        if ((step.kind != StepKind::Install && step.kind != StepKind::Update) || !step.request.requestFile)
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
        // installOrUpdate sends this text, so a file changed or deleted during the run does not
        // affect the step.
        step.request.requestText = text;
        return true;
    }

    bool loadLibrary(std::string& problem) {
        // A library found earlier is kept, so any step may call this without loading twice.
        if (!library_.path().empty())
            return true;
        const std::optional<fs::path> given =
            invocation_.library ? std::optional<fs::path>(pathFromText(*invocation_.library)) : std::nullopt;
        return library_.load(given, problem);
    }

    // Why a start failed, in one line.
    std::string startProblem(int32_t result) const {
        // Checks from the outside in: an unknown folder, a missing file, a file checkBackend
        // objects to. Only when none of these explains the failure is the backend itself said to
        // have refused.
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

    // Creates the workflow for the first step that needs one. An ended workflow still counts, so a
    // run has at most one, and the mode of later steps is not looked at.
    std::optional<int> ensureWorkflow(const Step& step, std::optional<int32_t> mode) {
        if (workflow_)
            return std::nullopt;
        std::string problem;
        if (!loadLibrary(problem))
            return failed(step, problem, kExitHost);
        Console::get().holdEcho();
        workflow_ = std::make_unique<Workflow>(library_.exports(), *reporter_, pathText(library_.path()),
                                               invocation_.hostLog);
        // The step's mode wins over the invocation's.
        const int32_t result = workflow_->start(mode ? mode : invocation_.mode);
        if (result != 0)
            return failed(step,
                          "the workflow did not start (result " + std::to_string(result) + "): " + startProblem(result),
                          kExitHost);
        return std::nullopt;
    }

    // Sends either the text of a request file, as readRequest kept it, or a small document built
    // here from the product and the scenario.
    std::optional<int> installOrUpdate(const Step& step, const RequestOptions& request) {
        const std::string name = step.kind == StepKind::Install ? "install" : "update";
        RequestTexts texts;
        ActionReport report;
        std::optional<std::string> scenarioVariable;
        if (request.requestText) {
            texts.data = fromUtf8(*request.requestText);
            report.description = name + " " + pathText(resolved(*request.requestFile));
            // A request file is sent as written, so its scenario travels in the environment
            // variable. The document built below carries the scenario itself, and scenarioVariable
            // stays empty so that the environment is left alone.
            scenarioVariable = request.scenario;
        } else {
            // Escaping keeps a product or scenario holding & or < from breaking the document.
            std::string document = "<DriverInfo><RequestInfo><ProductCode>" + xmlEscape(*request.product) +
                                   "</ProductCode>";
            if (request.scenario)
                document += "<BackendScenario>" + xmlEscape(*request.scenario) + "</BackendScenario>";
            document += "</RequestInfo></DriverInfo>";
            texts.data = fromUtf8(document);
            report.description = name + " " + *request.product;
        }
        if (request.scenario)
            report.description += " (scenario " + *request.scenario + ")";
        texts.installFolder = wide(request.dir);
        texts.installLanguage = wide(request.lang);
        report.data = toUtf8(*texts.data);
        report.installFolder = request.dir;
        report.installLanguage = request.lang;
        report.scenario = request.scenario;
        // Has to live until the action has returned: it is destroyed on leaving this method, after
        // check has its result, and puts the old value back.
        ScenarioVariable variable(scenarioVariable);
        return check(step, name.c_str(), workflow_->action(name, texts, report));
    }

    std::optional<int> plainAction(const Step& step, const RequestOptions& request) {
        const char* name = step.kind == StepKind::Uninstall ? "uninstall"
                           : step.kind == StepKind::Launch  ? "launchApp"
                                                            : "checkForUpdate";
        RequestTexts texts;
        // Data given for the step wins over the product.
        texts.data = wide(request.data ? request.data : request.product);
        ActionReport report;
        report.description = std::string(name) + " " + toUtf8(*texts.data);
        if (request.scenario)
            report.description += " (scenario " + *request.scenario + ")";
        report.data = toUtf8(*texts.data);
        report.scenario = request.scenario;
        // These actions send bare data with no place for a scenario, so it goes through the
        // environment whenever there is one.
        ScenarioVariable variable(request.scenario);
        return check(step, name, workflow_->action(name, texts, report));
    }

    // Takes neither defaults nor a scenario. Without a retry text the action gets no data at all,
    // as opposed to an empty text.
    std::optional<int> control(const Step& step) {
        const bool cancel = step.kind == StepKind::Cancel;
        const std::string name = cancel ? "cancel" : step.v2 ? "retryv2" : "retry";
        RequestTexts texts;
        texts.data = wide(step.retryText);
        ActionReport report;
        report.description = name + (step.retryText ? " " + *step.retryText : std::string());
        report.data = step.retryText;
        return check(step, name.c_str(), workflow_->action(name, texts, report));
    }

    std::optional<int> query(const Step& step, const RequestOptions& request) {
        QueryReport report;
        // isProductUpdateEnabled gets no data even when the defaults name a product; other queries
        // take the data first, then the product.
        report.data = step.queryName == "isProductUpdateEnabled" ? std::nullopt
                      : request.data                             ? request.data
                                                                 : request.product;
        report.scenario = request.scenario;
        ScenarioVariable variable(request.scenario);
        return check(step, ("query " + step.queryName).c_str(),
                     workflow_->query(step.queryName, wide(report.data), report));
    }

    std::optional<int> wait(const Step& step) {
        WaitReport report;
        report.timeout = step.seconds ? *step.seconds : invocation_.timeout;
        // Here the expectation is about the workflow's exit code, not a call's result, so it is
        // used directly: the 0 that expected assumes for script steps does not apply to a wait.
        report.expected = step.expect;
        const Workflow::Waited waited = workflow_->waitForFinals(milliseconds(report.timeout));
        // Read after a timeout as well, so the report then shows the code as it stands at that
        // moment.
        report.code = workflow_->exitCode();
        report.timedOut = waited == Workflow::Waited::TimedOut;
        report.abandoned = waited == Workflow::Waited::Abandoned;
        // Reported before the cases below, since abandon does not return.
        reporter_->waited(report);
        if (report.abandoned)
            abandon("Ctrl+C again", kExitInterrupted);
        if (report.timedOut) {
            // Only sends the cancel. The returned code makes run call finish, where settle waits
            // once more for the final events.
            if (!workflow_->cancelSent()) {
                reporter_->timedOut(report.timeout);
                workflow_->cancel();
            }
            return kExitTimeout;
        }
        if (workflow_->interrupted())
            return std::nullopt;  // the caller stops after this step
        if (step.expect && report.code != *step.expect)
            return failed(step, "the workflow's exit code is " + std::to_string(report.code) + ", expected " +
                                    std::to_string(*step.expect), kExitExpected);
        return std::nullopt;
    }

    // Checks the file the step names or, without one, the backend installed in its folder. The
    // diagnosis is reported first, then a problem in it fails the step.
    std::optional<int> checkBackendStep(const Step& step) {
        fs::path file;
        if (step.path) {
            file = resolved(*step.path);
        } else {
            std::string problem;
            const fs::path folder = backendFolder(problem);
            if (folder.empty())
                return failed(step, "the backend's folder is unknown: " + problem, kExitHost);
            file = folder / backendFileName();
            std::error_code error;
            if (!fs::exists(file, error))
                return failed(step, "no backend in " + pathText(folder) + " (check-backend PATH checks a file)",
                              kExitHost);
        }
        const BackendDiagnosis diagnosis = checkBackend(file);
        reporter_->backendChecked(diagnosis);
        if (diagnosis.problem)
            return failed(step, diagnosis.path + " cannot serve as the backend: " + *diagnosis.problem, kExitHost);
        return std::nullopt;
    }

    std::optional<int> versions(const Step& step) {
        VersionReport report;
        report.tool = WQIM_VERSION_STRING;
        std::string problem;
        const bool loaded = loadLibrary(problem);
        if (loaded) {
            const LibraryVersion version = libraryVersion(library_.path());
            report.library = pathText(version.file);
            report.libraryVersion = version.version;
            report.source = version.source;
        }
        // Reported even when no library was loaded, with just the tool's own version, before the
        // step fails.
        reporter_->versions(report);
        return loaded ? std::nullopt : std::optional<int>(failed(step, problem, kExitHost));
    }

    std::optional<int> perform(const Step& step) {
        RequestOptions request = step.request;
        // Uses the defaults as they are now, so a Defaults step affects only the steps after it.
        request.fillFrom(defaults_);
        // End is left out because it would otherwise start a workflow just to end it.
        if (needsWorkflow(step.kind) && step.kind != StepKind::End)
            if (const std::optional<int> stop = ensureWorkflow(step, step.mode))
                return stop;
        switch (step.kind) {
        // Nothing is left to do, as ensureWorkflow has already started it.
        case StepKind::Start: return std::nullopt;
        case StepKind::Install:
        case StepKind::Update: return installOrUpdate(step, request);
        case StepKind::Uninstall:
        case StepKind::Launch:
        case StepKind::CheckUpdate: return plainAction(step, request);
        case StepKind::Retry:
        case StepKind::Cancel: return control(step);
        case StepKind::Query: return query(step, request);
        case StepKind::Wait: return wait(step);
        case StepKind::Sleep: workflow_->pause(milliseconds(*step.seconds)); return std::nullopt;
        case StepKind::End:
            if (workflow_ && workflow_->running()) {
                // When settle gives a code, the workflow is left running here and finish ends it.
                if (workflow_->pending())
                    if (const std::optional<int> stop = settle(std::nullopt))
                        return stop;
                workflow_->end();
            }
            return std::nullopt;
        case StepKind::Echo: reporter_->echo(step.text); return std::nullopt;
        case StepKind::Defaults: {
            // The step's own options come first and gaps are filled from the earlier defaults, so
            // several Defaults steps add up.
            RequestOptions merged = step.request;
            merged.fillFrom(defaults_);
            defaults_ = merged;
            return std::nullopt;
        }
        case StepKind::Log:
            return showLog(step.log, *reporter_) ? std::nullopt : std::optional<int>(kExitHost);
        case StepKind::Summary:
            return showSummary(step.log.path, *reporter_) ? std::nullopt : std::optional<int>(kExitHost);
        case StepKind::Where: {
            // A library that cannot be loaded does not fail this step; the places are shown all
            // the same.
            std::string ignored;
            loadLibrary(ignored);  // where the system finds it, when no candidate holds it
            showPlaces(invocation_.library, library_, *reporter_);
            return std::nullopt;
        }
        case StepKind::CheckBackend: return checkBackendStep(step);
        case StepKind::Version: return versions(step);
        }
        return std::nullopt;
    }

    // Held by reference, so the invocation has to outlive the Runner.
    const Invocation& invocation_;
    // The order of these members matters, as they are destroyed in reverse: the workflow, the
    // library, then the installed backend. The reporter comes first because the workflow is given
    // a reference to it.
    std::unique_ptr<Reporter> reporter_;
    BackendInstallation backend_;  // removed once the library is gone
    Library library_;  // outlives the workflow
    std::unique_ptr<Workflow> workflow_;
    RequestOptions defaults_;
    fs::path scriptPath_;
};

} // namespace

// The temporary Runner is destroyed once the status is known, and that is when the library is
// closed and the backend folder put back.
int run(const Invocation& invocation) { return Runner(invocation).run(); }

} // namespace wqimhost
