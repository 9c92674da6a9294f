// wqim-host: a host program of WQIM, for host developers and for the tour
// of ./dev demo. Usage: wqim-host help.
#include <exception>

#include "Arguments.h"
#include "Console.h"
#include "Runner.h"
#include "System.h"

int main(int argc, char** argv) {
    using namespace wqimhost;
    int code = kExitHost;
    try {
        Invocation invocation;
        std::string error;
        if (!parseCommandLine(commandLine(argc, argv), invocation, error)) {
            std::string text = usage();
            text.pop_back();  // its last line end
            Console::get().errorLine("wqim-host: " + error + "\n\n" + text);
            return kExitUsage;
        }
        if (invocation.help) {
            std::string text = usage();
            text.pop_back();
            Console::get().line(text);
            return 0;
        }
        catchInterrupts();
        code = run(invocation);
    } catch (const std::exception& e) {
        Console::get().errorLine(std::string("wqim-host: ") + e.what());
        code = kExitHost;
    }
#ifndef _WIN32
    // A process's status keeps 8 bits: a code whose low bits are 0 must not
    // read as success.
    if (code != 0)
        code = (code & 0xFF) ? (code & 0xFF) : 1;
#endif
    return code;
}
