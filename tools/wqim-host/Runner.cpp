#include "Runner.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>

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

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Sets WQPIM_SCENARIO for the length of one call, where a backend reads it.
class ScenarioVariable {
public:
    explicit ScenarioVariable(const std::optional<std::string>& scenario) : active_(scenario.has_value()) {
        if (active_) {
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
    explicit Runner(const Invocation& invocation)
        : invocation_(invocation),
          reporter_(invocation.json ? jsonReporter() : textReporter(Console::get().terminal() && !invocation.plain)) {}

    int run() {
        std::vector<Step> steps = invocation_.steps;
        if (invocation_.script) {
            std::string error;
            if (!readScript(*invocation_.script, invocation_.defaults, steps, error)) {
                Console::get().errorLine("wqim-host: " + error + "\n(wqim-host help lists the steps of a script)");
                return kExitUsage;
            }
            scriptPath_ = pathFromText(*invocation_.script);
        }
        defaults_ = invocation_.defaults;
        if (invocation_.installBackend) {
            std::string problem;
            if (!backend_.install(pathFromText(*invocation_.installBackend), invocation_.keepBackend, problem)) {
                reporter_->problem("", problem);
                return kExitHost;
            }
            reporter_->backendInstalled(pathText(backend_.path()));
        }
        for (const Step& step : steps) {
            if (const std::optional<int> stop = perform(step))
                return finish(*stop);
            if (workflow_ && workflow_->interrupted())
                return finish(std::nullopt);
        }
        return finish(std::nullopt);
    }

private:
    int finish(std::optional<int> code) {
        if (workflow_ && workflow_->running())
            workflow_->end(milliseconds(invocation_.timeout));
        if (code)
            return *code;
        return workflow_ ? workflow_->exitCode() : 0;
    }

    std::string where(const Step& step) const {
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
        if (step.expect)
            return step.expect;
        return step.line ? std::optional<int32_t>(0) : std::nullopt;
    }

    std::optional<int> check(const Step& step, const char* what, int32_t result) {
        const std::optional<int32_t> wanted = expected(step);
        if (wanted && result != *wanted)
            return failed(step, std::string(what) + " returned " + std::to_string(result) + ", expected " +
                                    std::to_string(*wanted), kExitExpected);
        return std::nullopt;
    }

    std::optional<int> ensureWorkflow(const Step& step, std::optional<int32_t> mode) {
        if (workflow_)
            return std::nullopt;
        std::string problem;
        const std::optional<fs::path> given =
            invocation_.library ? std::optional<fs::path>(pathFromText(*invocation_.library)) : std::nullopt;
        if (!library_.load(given, problem))
            return failed(step, problem, kExitHost);
        workflow_ = std::make_unique<Workflow>(library_.exports(), *reporter_, pathText(library_.path()),
                                               invocation_.hostLog);
        const int32_t result = workflow_->start(mode ? mode : invocation_.mode);
        if (result != 0) {
            std::string hint;
            const fs::path folder = backendFolder(hint);
            std::error_code error;
            if (!folder.empty() && !fs::exists(folder / backendFileName(), error))
                hint = "no backend in " + pathText(folder) + " (--install-backend PATH puts one there)";
            else
                hint = "the backend did not load or open a session";
            return failed(step, "the workflow did not start (result " + std::to_string(result) + "): " + hint,
                          kExitHost);
        }
        return std::nullopt;
    }

    fs::path resolved(const std::string& path) const {
        const fs::path given = pathFromText(path);
        if (given.is_relative() && !scriptPath_.empty())
            return scriptPath_.parent_path() / given;  // a script's files lie beside it
        return given;
    }

    std::optional<int> installOrUpdate(const Step& step, const RequestOptions& request) {
        const std::string name = step.kind == StepKind::Install ? "install" : "update";
        RequestTexts texts;
        ActionReport report;
        std::optional<std::string> scenarioVariable;
        if (request.requestFile) {
            std::string bytes;
            const fs::path file = resolved(*request.requestFile);
            if (!readFile(file, bytes))
                return failed(step, "cannot read the request " + pathText(file), kExitHost);
            texts.data = fromUtf8(decodeText(bytes));
            report.description = name + " " + pathText(file);
            scenarioVariable = request.scenario;
        } else {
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
        ScenarioVariable variable(scenarioVariable);
        return check(step, name.c_str(), workflow_->action(name, texts, report));
    }

    std::optional<int> plainAction(const Step& step, const RequestOptions& request) {
        const char* name = step.kind == StepKind::Uninstall ? "uninstall"
                           : step.kind == StepKind::Launch  ? "launchApp"
                                                            : "checkForUpdate";
        RequestTexts texts;
        texts.data = wide(request.data ? request.data : request.product);
        ActionReport report;
        report.description = std::string(name) + " " + toUtf8(*texts.data);
        if (request.scenario)
            report.description += " (scenario " + *request.scenario + ")";
        report.data = toUtf8(*texts.data);
        report.scenario = request.scenario;
        ScenarioVariable variable(request.scenario);
        return check(step, name, workflow_->action(name, texts, report));
    }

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
        report.expected = step.expect;
        const Workflow::WaitResult result = workflow_->waitForFinals(milliseconds(report.timeout));
        report.code = result.code;
        report.timedOut = result.timedOut;
        report.abandoned = result.abandoned;
        reporter_->waited(report);
        if (result.timedOut) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", report.timeout);
            return failed(step, std::string("no final event within ") + seconds + " s", kExitExpected);
        }
        if (result.abandoned || workflow_->interrupted())
            return std::nullopt;  // the caller stops after this step
        if (step.expect && result.code != *step.expect)
            return failed(step, "the workflow's exit code is " + std::to_string(result.code) + ", expected " +
                                    std::to_string(*step.expect), kExitExpected);
        return std::nullopt;
    }

    std::optional<int> perform(const Step& step) {
        RequestOptions request = step.request;
        request.fillFrom(defaults_);
        if (needsWorkflow(step.kind) && step.kind != StepKind::End)
            if (const std::optional<int> stop = ensureWorkflow(step, step.mode))
                return stop;
        switch (step.kind) {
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
            if (workflow_)
                workflow_->end(milliseconds(invocation_.timeout));
            return std::nullopt;
        case StepKind::Echo: reporter_->echo(step.text); return std::nullopt;
        case StepKind::Defaults: {
            RequestOptions merged = step.request;
            merged.fillFrom(defaults_);
            defaults_ = merged;
            return std::nullopt;
        }
        case StepKind::Log:
            return showLog(step.log, *reporter_) ? std::nullopt : std::optional<int>(kExitHost);
        case StepKind::Summary:
            return showSummary(step.log.path, *reporter_) ? std::nullopt : std::optional<int>(kExitHost);
        case StepKind::Where: showPlaces(invocation_.library, library_, *reporter_); return std::nullopt;
        }
        return std::nullopt;
    }

    const Invocation& invocation_;
    std::unique_ptr<Reporter> reporter_;
    BackendInstallation backend_;  // removed once the library is gone
    Library library_;  // outlives the workflow
    std::unique_ptr<Workflow> workflow_;
    RequestOptions defaults_;
    fs::path scriptPath_;
};

} // namespace

int run(const Invocation& invocation) { return Runner(invocation).run(); }

} // namespace wqimhost
