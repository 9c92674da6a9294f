/*
 * Builds the help texts: usage gives the overview, helpFor the text of one topic. What concerns
 * single commands is taken from the rows of commands() at each call, so a new row appears in the
 * overview, in the paragraph on script steps and as a topic without a change here. The program's
 * options, the exit statuses and the environment are fixed text and must be edited by hand when
 * the behaviour they describe changes. The small helpers only split, join and wrap words for these
 * two functions.
 */
#include "Help.h"

#include <algorithm>
#include <vector>

#include "Commands.h"

namespace wqimhost {
namespace {

// Added by helpFor to rows with kRequestHelp only. The lines are broken by hand, with the
// descriptions starting after 20 characters; the raw string begins without a line break because
// helpFor puts one before it.
const char kRequestOptions[] = R"(  --scenario NAME   what the reference backend does (see its README): in a
                    request built from --product as its BackendScenario
                    element, otherwise as the variable WQPIM_SCENARIO
  --expect N        the result the call must have; another one ends the run
                    with status 4
)";

// Words joined into lines of at most 76 characters.
std::string wrapped(const std::vector<std::string>& words) {
    // Each line is filled as far as it goes: after 70 characters a word of 5 still fits, since 70
    // + 1 + 5 is 76, while a word of 6 starts a new line. A word longer than 76 is not cut but
    // stands alone on its line. The last line is added after the loop, so an empty list gives a
    // single line break.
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

// Appends to the words already there. Only spaces separate, not line breaks, and two spaces in a
// row would give an empty word, so the text should have single ones.
void addWords(std::vector<std::string>& words, const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        // Without a further space, find returns npos, which min turns into the end of the text;
        // from then passes the size and the loop ends.
        const std::size_t end = std::min(text.find(' ', from), text.size());
        words.push_back(text.substr(from, end - from));
        from = end + 1;
    }
}

// "a, b, c" or "a, b and c"
std::string listOf(const std::vector<std::string>& names, const char* last) {
    std::string text;
    // The first name has nothing before it, the final one has last, the others a comma. With " and
    // " three names give "a, b and c", two give "a and b", and one stands alone.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return text;
}

std::string commandLines() {
    std::string text;
    for (const Command& command : commands()) {
        if (!command.has(kCommand))
            continue;
        // A null synopsis falls back to the usage, which is an empty string when the row sets
        // none; the line then holds the name only.
        const std::string usage = command.synopsis ? command.synopsis : command.usage;
        std::string line = std::string("  ") + command.name;
        // The usage starts after 16 characters: "  log" has 5 and gets 11 spaces. A name that
        // reaches or passes the column is still set apart by one space.
        if (!usage.empty())
            line += std::string(line.size() < 16 ? 16 - line.size() : 1, ' ') + usage;
        text += line + "\n";
    }
    return text;
}

// Which commands are script steps only, and which wait on their own.
std::string stepsParagraph() {
    // Both lists keep the order of the table. The sentence built from them has a plural verb and
    // expects at least two rows with kWaitsAlone; with none it would begin at "wait".
    std::vector<std::string> steps, waiting;
    for (const Command& command : commands()) {
        if (!command.has(kCommand))
            steps.push_back(command.name);
        if (command.has(kWaitsAlone))
            waiting.push_back(command.name);
    }
    std::vector<std::string> words;
    // The names are put in before the text is split, so the line breaks adjust themselves when the
    // table changes.
    addWords(words, "\"wqim-host help COMMAND\" tells more of a command, or of a script step: " +
                        listOf(steps, ", ") + ". " + listOf(waiting, " and ") +
                        " wait for their final event, in a script too unless they say --no-wait. "
                        "\"wqim-host help environment\" tells the variables and switch files read.");
    return wrapped(words);
}

// Printed as it stands for the topic environment, without passing through wrapped, so its lines
// must be kept short by hand. Nothing ties it to the code that reads these settings: a changed
// variable, default or switch file has to be changed here too.
const char kEnvironment[] = R"(What the library, its reference backend and wqim-host read besides their
arguments: environment variables and the presence of switch files.

Variables on Linux (a folder variable that is empty, relative, not UTF-8 or
longer than 195 characters counts as unset; its default then applies):
  WQIM_PROGRAM_FILES_COMMON  the common program files folder (default
                    /opt/common): the backend in Norvane/Norvane Desktop
                    Common/WQBox/libwqpim.so, Install.log in Norvane/Installers
  WQIM_COMMON_APPDATA  the common application data folder (default
                    /var/lib): Summary.htm in Norvane/Installer
  WQIM_PROGRAM_FILES  the program files folder (default /opt)
  TMPDIR            the temporary folder, where the switch files are read
                    (default /tmp/wqim-UID, the user's own, mode 0700)
  XDG_CONFIG_HOME, HOME  the UI language preference, the file
                    wqim/registry/Software/Norvane/NLCID/SSLangPref below
                    XDG_CONFIG_HOME (default HOME/.config)
  LC_ALL, LC_MESSAGES, LC_CTYPE, LANG  the UI language (LC_MESSAGES) and the
                    user's locale (LC_CTYPE), LC_ALL before them and LANG
                    after (default English, United States)
  WQIM_DEBUG_OUTPUT set and not empty: the library's log lines also go to
                    standard error (default: they go nowhere)
On Windows the folders are the system's (common program files, common
application data, %TEMP%), the UI language preference is the registry value
SSLangPref under HKEY_CURRENT_USER\Software\Norvane\NLCID, and the library's
log lines also go to the debugger output.

On both, for the reference backend:
  WQPIM_SCENARIO    the scenario of a call whose text names none (default
                    success; --scenario sets it for one call)
  WQPIM_CONFLICTING_PROCESSES  the programs of the scenario conflict,
                    separated by ";" (default "Skyline Editor;Skyline Viewer")

Switch files (their presence is the setting):
  vrt.trace or MIRA.trace, in the temporary folder
                    Install.log takes every line, TRACE and up
  vrt.debug or MIRA.debug, in the temporary folder
                    Install.log takes DEBUG and up (default INFO)
  vrt.trace holding exactly the 8 bytes keeplogs, in Install.log's folder
                    rotated copies of Install.log are never removed
The level switches are read when the install log opens, at the first call
of a workflow; the keeplogs switch at each rotation.
)";

} // namespace

std::string usage() {
    // The raw string is closed for the generated parts and opened again after them. Both parts end
    // with a line break, so the added one before the steps paragraph and the one that opens the
    // second string each make a blank line.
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
workflow, which may still report. What the tool says of its own run (a
problem, a time-out, Ctrl+C) goes to standard error after "wqim-host: ",
and with --json also to standard output as an event.

Exit status:
  0    the workflow ended with exit code 0 (or there was none to run)
  1    the workflow ended with another exit code, which is printed, given
       in --json and written by --exit-code
  2    bad arguments or a bad script: nothing was started
  3    the library, the backend or a file (a script, a request, a log, the
       file of --exit-code) could not be used; nothing was started when
       the command line named it
  4    a call's result or the workflow's exit code was not the one expected
  5    an operation told no end within the timeout
  130  Ctrl+C cut the run short: the operation it cancelled ended without
       success or was abandoned, or no operation ran (not when the
       operation succeeded all the same)
)";
}

bool helpFor(const std::string& topic, std::string& text) {
    // Tested before the table, so a row with this name could not be reached by help.
    if (topic == "environment") {
        text = kEnvironment;
        return true;
    }
    // Every row is a possible topic, whether command or script step; the name must match exactly,
    // and of two rows with one name the first is told. When none matches, text is left untouched.
    for (const Command& command : commands()) {
        if (topic != command.name)
            continue;
        // The space is added only when the usage has a first character, so a command without
        // arguments leaves none at the end of the line. The usage must not be null, as its first
        // character is read.
        const std::string usageLine = std::string(command.name) + (*command.usage ? " " : "") + command.usage;
        text = (command.has(kCommand) ? "usage: wqim-host [OPTIONS] " : "script step: ") + usageLine + "\n\n" +
               command.help;
        // The line break makes a blank line only when the row's help text itself ends with one.
        if (command.has(kRequestHelp))
            text += std::string("\n") + kRequestOptions;
        return true;
    }
    return false;
}

} // namespace wqimhost
