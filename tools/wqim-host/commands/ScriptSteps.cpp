// The steps of a script that are its own: headings and defaults.
#include "Runner.h"
#include "Steps.h"

namespace wqimhost {

StepResult performEcho(Runner& runner, const Step& step) {
    runner.reporter().echo(step.text);
    return std::nullopt;
}

// The step's request comes merged with the defaults before it.
StepResult performDefaults(Runner& runner, const Step& step) {
    runner.defaults() = step.request;
    return std::nullopt;
}

} // namespace wqimhost
