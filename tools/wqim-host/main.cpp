// wqim-host: a host program of WQIM, for host developers and for the tour
// of ./dev demo. Usage: wqim-host help.
#include <algorithm>
#include <exception>
#include <memory>

#include "Arguments.h"
#include "Console.h"
#include "Help.h"
#include "Reporter.h"
#include "Runner.h"
#include "System.h"

int main(int argc, char** argv) {
    using namespace wqimhost;
    try {
        Invocation invocation;
        ArgumentError error;
        const std::vector<std::string> words = commandLine(argc, argv);
        if (!parseCommandLine(words, invocation, error)) {
            // With --json anywhere on the line the error is an event too.
            const bool json = std::find(words.begin() + 1, words.end(), "--json") != words.end();
            const std::unique_ptr<Reporter> reporter = json ? jsonReporter() : textReporter(false);
            reporter->problem("", error.message);
            Console::get().errorLine("see \"wqim-host help" + (error.topic.empty() ? "" : " " + error.topic) + "\"");
            reporter->exited(kExitUsage, std::nullopt);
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
