#include "Help.h"

#include <algorithm>
#include <vector>

#include "Commands.h"

namespace wqimhost {
namespace {

const char kRequestOptions[] = R"(  --scenario NAME   what the reference backend does (see its README): in a
                    request built from --product as its BackendScenario
                    element, otherwise as the variable WQPIM_SCENARIO
  --expect N        the result the call must have; another one ends the run
                    with status 4
)";

// Words joined into lines of at most 76 characters.
std::string wrapped(const std::vector<std::string>& words) {
    std::string text, line;
    for (const std::string& word : words) {
        if (!line.empty() && line.size() + 1 + word.size() > 76) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return text + line + "\n";
}

void addWords(std::vector<std::string>& words, const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find(' ', from), text.size());
        words.push_back(text.substr(from, end - from));
        from = end + 1;
    }
}

// "a, b, c" or "a, b and c"
std::string listOf(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return text;
}

std::string commandLines() {
    std::string text;
    for (const Command& command : commands()) {
        if (!command.has(kCommand))
            continue;
        const std::string usage = command.synopsis ? command.synopsis : command.usage;
        std::string line = std::string("  ") + command.name;
        if (!usage.empty())
            line += std::string(line.size() < 16 ? 16 - line.size() : 1, ' ') + usage;
        text += line + "\n";
    }
    return text;
}

// Which commands are script steps only, and which wait on their own.
std::string stepsParagraph() {
    std::vector<std::string> steps, waiting;
    for (const Command& command : commands()) {
        if (!command.has(kCommand))
            steps.push_back(command.name);
        if (command.has(kWaitsAlone))
            waiting.push_back(command.name);
    }
    std::vector<std::string> words;
    addWords(words, "\"wqim-host help COMMAND\" tells more of a command, or of a script step: " +
                        listOf(steps, ", ") + ". " + listOf(waiting, " and ") + " wait for their final event.");
    return wrapped(words);
}

} // namespace

std::string usage() {
    return R"(usage: wqim-host [OPTIONS] COMMAND [ARGUMENTS]

A host program of WQIM: it loads the library at run time and drives one
workflow (start ... end) through its exports.

Commands:
)" + commandLines() + "\n" + stepsParagraph() + R"(
Options:
  --library PATH          WQIM library to load (else beside this program,
                          in ../lib, or where the system finds it)
  --install-backend PATH  copy this backend library into WQBox for this run
                          (afterwards what was there before is put back)
  --keep-backend          leave it installed
  --json                  one JSON object per line: every notification in full
  --plain                 plain lines even on a terminal
  --host-log              install a log callback and print what it receives
  --mode N                start the workflow with this mode
  --timeout SECONDS       longest wait for a final event (default 60)
  --exit-code FILE        write the workflow's exit code into FILE when it ends
  --version               as the command version

Ctrl+C sends "cancel" and stops once the operation has told its end; a
second Ctrl+C abandons the operation: the tool leaves without ending the
workflow, which may still report.

Exit status:
  0    the workflow ended with exit code 0 (or there was none to run)
  1    the workflow ended with another exit code, which is printed, given
       in --json and written by --exit-code
  2    bad arguments or a bad script: nothing was started
  3    the library, the backend or a file could not be used
  4    a call's result or the workflow's exit code was not the one expected
  5    an operation told no end within the timeout
  130  interrupted by Ctrl+C
)";
}

bool helpFor(const std::string& topic, std::string& text) {
    for (const Command& command : commands()) {
        if (topic != command.name)
            continue;
        const std::string usageLine = std::string(command.name) + (*command.usage ? " " : "") + command.usage;
        text = (command.has(kCommand) ? "usage: wqim-host [OPTIONS] " : "script step: ") + usageLine + "\n\n" +
               command.help;
        if (command.has(kRequestHelp))
            text += std::string("\n") + kRequestOptions;
        return true;
    }
    return false;
}

} // namespace wqimhost
