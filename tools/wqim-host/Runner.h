// Carries out what the command line asks: its steps, or a script's, in one
// workflow.
#pragma once
#include "Arguments.h"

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

} // namespace wqimhost
