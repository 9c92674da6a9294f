// Carries out what the command line asks: its steps, or a script's, in one
// workflow.
#pragma once
#include "Arguments.h"

namespace wqimhost {

// Exit codes of the tool's own, beside the workflow's.
enum : int {
    kExitUsage = 2,     // bad arguments or a bad script
    kExitHost = 3,      // the library, the backend or a file could not be used
    kExitExpected = 4,  // a step's result was not the one the script expects
};

// The exit code: the workflow's, or one of the above.
int run(const Invocation& invocation);

} // namespace wqimhost
