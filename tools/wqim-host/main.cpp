// wqim-host: a host program of WQIM, for host developers and for the tour
// of ./dev demo. Usage: wqim-host help.
#include <exception>

#include "Arguments.h"
#include "Console.h"
#include "Help.h"
#include "Runner.h"
#include "System.h"

int main(int argc, char** argv) {
    using namespace wqimhost;
    try {
        Invocation invocation;
        ArgumentError error;
        if (!parseCommandLine(commandLine(argc, argv), invocation, error)) {
            Console::get().errorLine("wqim-host: " + error.message);
            Console::get().errorLine("see \"wqim-host help" + (error.topic.empty() ? "" : " " + error.topic) + "\"");
            return kExitUsage;
        }
        if (invocation.help) {
            std::string text = usage();
            if (!invocation.helpTopic.empty())
                helpFor(invocation.helpTopic, text);
            text.pop_back();  // its last line end
            Console::get().line(text);
            return kExitSuccess;
        }
        catchInterrupts();
        return run(invocation);
    } catch (const std::exception& e) {
        Console::get().errorLine(std::string("wqim-host: ") + e.what());
        return kExitHost;
    }
}
