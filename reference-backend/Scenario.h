// What a call of the reference backend does, chosen by the caller: an element
// "BackendScenario" in the call's text (for request documents: under
// /DriverInfo/RequestInfo), else the environment variable WQPIM_SCENARIO,
// else success. The forms are listed in README.md.
#pragma once
#include <cstdint>

#include "Text.h"
#include "wqpim.h"

namespace wqpim {

enum class ScenarioKind {
    Success,          // progress, then a final success event
    Failure,          // progress, then a final failure event with the code
    Conflict,         // a final failure event 131 naming conflicting programs
    Slow,             // long, cancellable progress, then success
    Uncancellable,    // as Slow, but a cancel changes nothing
    Retry,            // a failure event that a retry (code 3) resumes to success
    Reject,           // the call itself returns the code; nothing runs
    NoUpdates,        // getAvailableUpdateInfo stores a null answer
    UpdatesDisabled,  // wqpimAreUpdatesEnabled reports disabled
};

// Error codes of the reference backend's own.
constexpr int32_t kInvalidArgument = 87;
constexpr int32_t kInstallFailed = 1603;
constexpr int32_t kCancelled = 1602;
constexpr int32_t kSlowStepMilliseconds = 100;

struct Scenario {
    ScenarioKind kind = ScenarioKind::Success;
    int32_t code = 0;  // Failure, Retry, Reject: the error code or result; Slow, Uncancellable: ms a step
    Text name;         // as given, for the log
    bool known = true;
};

Scenario parseScenario(const Text& word);
// The scenario of a call: from its text, else from the environment.
Scenario scenarioFor(const wqim_char_t* text);
// Only from the text (control codes ignore the environment).
Scenario scenarioFromText(const wqim_char_t* text);

} // namespace wqpim
