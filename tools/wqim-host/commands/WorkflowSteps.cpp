// The steps of the workflow: its start, the actions and queries, the waits
// for their final events, its end.
#include "Commands.h"
#include "Runner.h"
#include "Steps.h"
#include "System.h"
#include "Xml.h"

namespace wqimhost {
namespace {

// The fraction survives to the millisecond and the rest is cut off: 1.5 gives 1500, 0.0004 gives
// 0.
std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Sets WQPIM_SCENARIO for the length of one call, where a backend reads it.
class ScenarioVariable {
public:
    // Without a scenario the variable is neither read nor set, so one inherited from the caller's
    // environment stays in force.
    explicit ScenarioVariable(const std::optional<std::string>& scenario) : active_(scenario.has_value()) {
        if (active_) {
            saved_ = environment("WQPIM_SCENARIO");
            setEnvironment("WQPIM_SCENARIO", scenario);
        }
    }
    // Puts the earlier value back on every way out of the step, so that a scenario does not leak
    // into the next call.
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

} // namespace

// Runner::perform has run ensureWorkflow before a command marked kStartsWorkflow gets here, so
// nothing is left to do.
StepResult performStart(Runner&, const Step&) { return std::nullopt; }

// The request goes out in one of two forms: the text of a request file as it was read, or a small
// document built around the product code. A scenario travels in the environment with the first and
// as an element with the second.
StepResult performRequest(Runner& runner, const Step& step) {
    const RequestOptions& request = step.request;
    const std::string name = step.command->action;
    RequestTexts texts;
    ActionReport report;
    std::optional<std::string> scenarioVariable;
    // Runner::readRequest sets requestText only for a step with a requestFile, which is why the
    // file can be dereferenced here.
    if (request.requestText) {
        texts.data = fromUtf8(*request.requestText);
        report.description = name + " " + pathText(runner.resolved(*request.requestFile));
        scenarioVariable = request.scenario;
    } else {
        // Needs a product when there is no request text. Escaping keeps a code with an ampersand
        // or an angle bracket from breaking the document.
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
    // A named local, so it lives until the action has returned; a temporary would restore the
    // variable before the call.
    ScenarioVariable variable(scenarioVariable);
    return runner.check(step, name.c_str(), runner.workflow()->action(name, texts, report));
}

StepResult performAction(Runner& runner, const Step& step) {
    const RequestOptions& request = step.request;
    const char* name = step.command->action;
    RequestTexts texts;
    // Explicit data wins over the product. One of them must be set, since the text is dereferenced
    // just below.
    texts.data = wide(request.data ? request.data : request.product);
    ActionReport report;
    report.description = std::string(name) + " " + toUtf8(*texts.data);
    if (request.scenario)
        report.description += " (scenario " + *request.scenario + ")";
    report.data = toUtf8(*texts.data);
    report.scenario = request.scenario;
    ScenarioVariable variable(request.scenario);
    return runner.check(step, name, runner.workflow()->action(name, texts, report));
}

StepResult performControl(Runner& runner, const Step& step) {
    // The v2 form is chosen by name alone; text and report are made the same way for both.
    const std::string name = step.v2 ? "retryv2" : step.command->action;
    RequestTexts texts;
    texts.data = wide(step.retryText);
    ActionReport report;
    report.description = name + (step.retryText ? " " + *step.retryText : std::string());
    report.data = step.retryText;
    return runner.check(step, name.c_str(), runner.workflow()->action(name, texts, report));
}

StepResult performQuery(Runner& runner, const Step& step) {
    const RequestOptions& request = step.request;
    QueryReport report;
    // This one query is sent without data, even when the defaults supply a product. The call below
    // takes its data from the report, so what is reported and what is sent cannot differ.
    report.data = step.queryName == "isProductUpdateEnabled" ? std::nullopt
                  : request.data                             ? request.data
                                                             : request.product;
    report.scenario = request.scenario;
    ScenarioVariable variable(request.scenario);
    return runner.check(step, ("query " + step.queryName).c_str(),
                        runner.workflow()->query(step.queryName, wide(report.data), report));
}

// Serves a written wait and also the implicit one that Runner::perform puts before an operation
// that must run alone. The outcomes are tested in a fixed order: abandoned, timed out,
// interrupted, and last the expected exit code.
StepResult performWait(Runner& runner, const Step& step) {
    Workflow& workflow = *runner.workflow();
    WaitReport report;
    report.timeout = step.seconds ? *step.seconds : runner.invocation().timeout;
    report.expected = step.expect;
    const Workflow::Waited waited = workflow.waitForFinals(milliseconds(report.timeout));
    report.code = workflow.exitCode();
    report.timedOut = waited == Workflow::Waited::TimedOut;
    report.abandoned = waited == Workflow::Waited::Abandoned;
    // Reported before the branches below, because abandon does not return.
    runner.reporter().waited(report);
    if (report.abandoned)
        runner.abandon("Ctrl+C again", kExitInterrupted);
    // The cancel is only sent here, once at most. The returned status makes Runner::run call
    // finish, whose settle waits for the final events if the operation is still pending.
    if (report.timedOut) {
        if (!workflow.cancelSent()) {
            runner.reporter().timedOut(report.timeout);
            workflow.cancel();
        }
        return kExitTimeout;
    }
    if (workflow.interrupted())
        return std::nullopt;  // the caller stops after this step
    // Compared only after a wait that came to its end, so a timeout or Ctrl+C is not told as a
    // wrong exit code.
    if (step.expect && report.code != *step.expect)
        return runner.failed(step, "the workflow's exit code is " + std::to_string(report.code) + ", expected " +
                                       std::to_string(*step.expect), kExitExpected);
    return std::nullopt;
}

StepResult performSleep(Runner& runner, const Step& step) {
    runner.workflow()->pause(milliseconds(*step.seconds));
    return std::nullopt;
}

// Harmless when no workflow runs: it then returns without doing anything. A pending operation is
// settled first, because ending the workflow under it would let it report into a library that has
// let go of it. If settle gives a status, the workflow is left running here and Runner::finish
// ends it.
StepResult performEnd(Runner& runner, const Step&) {
    Workflow* workflow = runner.workflow();
    if (workflow && workflow->running()) {
        if (workflow->pending())
            if (const std::optional<int> stop = runner.settle(std::nullopt))
                return stop;
        workflow->end();
    }
    return std::nullopt;
}

} // namespace wqimhost
