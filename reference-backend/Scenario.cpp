/*
 * Turns a scenario word with an optional code, such as "retry:5", into a Scenario. The word comes
 * from the call's text or, for scenarioFor only, from the environment when the text has none.
 * Input that cannot be parsed keeps the success kind and is marked as not known, so callers can
 * warn and carry on.
 */
#include "Scenario.h"

namespace wqpim {
namespace {

// Writes code only on success. Nine characters, sign included, keep the value at 999999999 or
// below, which fits int32_t.
bool parseCode(const Text& digits, int32_t& code) {
    if (digits.empty() || digits.size() > 9)
        return false;
    int32_t value = 0;
    std::size_t i = 0;
    const bool negative = digits[0] == '-';
    if (negative)
        i = 1;
    // A lone "-" has no digits.
    if (i == digits.size())
        return false;
    for (; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + (digits[i] - '0');
    }
    code = negative ? -value : value;
    return true;
}

} // namespace

Scenario parseScenario(const Text& given) {
    Scenario scenario;
    scenario.name = given;
    const std::size_t colon = given.find(':');
    const Text word = given.substr(0, colon);
    int32_t code = 0;
    // "failure:" and "failure:x" have a colon but no valid code, so both are unknown.
    const bool hasCode = colon != Text::npos && parseCode(given.substr(colon + 1), code);
    if (colon != Text::npos && !hasCode) {
        scenario.known = false;
        return scenario;
    }
    if (word.empty() || word == WQ("success")) {
        scenario.kind = ScenarioKind::Success;
    } else if (word == WQ("failure")) {
        scenario.kind = ScenarioKind::Failure;
        scenario.code = hasCode ? code : kInstallFailed;
    } else if (word == WQ("conflict")) {
        scenario.kind = ScenarioKind::Conflict;
        // Fixed: "conflict:7" still gives 131.
        scenario.code = WQPIM_ERROR_CONFLICTING_PROCESSES;
    } else if (word == WQ("slow")) {
        scenario.kind = ScenarioKind::Slow;
        // A negative code cannot be a delay, so the default of 100 ms replaces it.
        scenario.code = hasCode && code >= 0 ? code : kSlowStepMilliseconds;
    } else if (word == WQ("uncancellable")) {
        scenario.kind = ScenarioKind::Uncancellable;
        scenario.code = hasCode && code >= 0 ? code : kSlowStepMilliseconds;
    } else if (word == WQ("retry")) {
        scenario.kind = ScenarioKind::Retry;
        scenario.code = hasCode ? code : kInstallFailed;
    } else if (word == WQ("reject")) {
        scenario.kind = ScenarioKind::Reject;
        scenario.code = hasCode ? code : WQPIM_RESULT_UNAVAILABLE;
    } else if (word == WQ("no-updates")) {
        scenario.kind = ScenarioKind::NoUpdates;
    } else if (word == WQ("updates-disabled")) {
        scenario.kind = ScenarioKind::UpdatesDisabled;
    } else {
        scenario.known = false;
    }
    return scenario;
}

Scenario scenarioFromText(const wqim_char_t* text) {
    Text word;
    if (text && elementText(text, WQ("BackendScenario"), word))
        return parseScenario(word);
    // No element means plain success, whatever the environment says.
    return Scenario{};
}

Scenario scenarioFor(const wqim_char_t* text) {
    Text word;
    if (text && elementText(text, WQ("BackendScenario"), word))
        return parseScenario(word);
    return parseScenario(environment("WQPIM_SCENARIO"));
}

} // namespace wqpim
