/*
 * Keeps the help pages as constant text and picks among them. usage() returns one fixed page;
 * helpFor() searches kTopics by name and puts a page together from the entry's usage line and
 * text, with a shared block of options for some commands. The command list in usage() is not made
 * from kTopics, so a new or changed command has to be written in both places.
 */
#include "Help.h"

namespace wqimhost {
namespace {

// One page of the help on a single topic. The members point to string literals, which lets the
// whole table be constexpr, with nothing to set up or release at run time.
struct Topic {
    const char* name;
    bool step;          // a step of a script only
    // Empty, not null, for a topic without arguments: helpFor reads its first character.
    const char* usage;  // after the name
    const char* text;
};

// Written once because several pages end with it. The text starts right behind the opening
// parenthesis, since a line break there would be printed as an empty line.
const char kRequestOptions[] = R"(  --scenario NAME   what the reference backend does (see its README): in a
                    request built from --product as its BackendScenario
                    element, otherwise as the variable WQPIM_SCENARIO
  --expect N        the result the call must have; another one ends the run
                    with status 4
)";

// Names must differ, as the search stops at the first match. Each text ends with a line break,
// which helpFor relies on when it appends kRequestOptions. In the raw strings the breaks and
// indents are printed just as they stand here; the ordinary strings spell each break as \n.
constexpr Topic kTopics[] = {
    {"install", false, "--product CODE [--dir FOLDER] [--lang LANGUAGE] | --request FILE",
     R"(The action "install" with a request document, then a wait for its final
event. --product builds the document
  <DriverInfo><RequestInfo><ProductCode>CODE</ProductCode></RequestInfo></DriverInfo>
--request FILE sends the document in FILE (UTF-8 or UTF-16), read and checked
before anything starts. --dir and --lang fill the record's install folder
and install language, which the library adds to the document as InstallDir
and InstallLanguage.
)"},
    {"update", false, "--product CODE [--dir FOLDER] [--lang LANGUAGE] | --request FILE",
     "The action \"update\", as install sends \"install\".\n"},
    {"uninstall", false, "[DATA | --product CODE]",
     "The action \"uninstall\" with DATA (or the product code) as its text, then a\nwait for its final event.\n"},
    {"launch", false, "[DATA | --product CODE]", "The action \"launchApp\" with DATA (or the product code) as its text.\n"},
    {"check-update", false, "[DATA | --product CODE]",
     "The action \"checkForUpdate\" with DATA (or the product code), then a wait\nfor its final event.\n"},
    {"retry", false, "[--v2 [TEXT]]",
     "The action \"retry\", or \"retryv2\" with TEXT, then a wait for the final\nevent of the run it resumes.\n"},
    {"cancel", false, "", "The action \"cancel\".\n"},
    {"query", false, "NAME [DATA | --product CODE]",
     R"(The query NAME and its answer. The library answers
  isProductUpdateEnabled                 "true" or "false"
  getAvailableUpdates DATA               the backend's answer for DATA
  checkConflictingProcess DATA           the backend's answer for DATA
and no other name.
)"},
    {"run", false, "SCRIPT [--product CODE] [--dir FOLDER] [--lang LANGUAGE] [--scenario NAME]",
     R"(The steps of SCRIPT, one a line, in one workflow ('#' starts a comment,
quotes group words). A step is any command above but run, version and help,
or one of the script steps start, wait, sleep, echo, defaults and end (see
"wqim-host help STEP"). The options of run are the defaults of its steps.
Nothing runs when a line is wrong. In a script every call must return 0
unless its step says --expect N.
)"},
    {"log", false, "[--follow] [--level LEVEL] [--tail N] [--all] [--path FILE]",
     R"(Install.log, readably: --level keeps the records of LEVEL (TRACE, DEBUG,
INFO, WARN, ERROR, FATAL or a number) and above, --tail N the last N,
--all the rotated copies first, --follow what is added until Ctrl+C, --path
another file.
)"},
    {"summary", false, "[--path FILE]", "Summary.htm as text.\n"},
    {"where", false, "", "Where the library, the backend, Install.log and Summary.htm are.\n"},
    {"check-backend", false, "[PATH]",
     R"(Loads a backend library as WQIM does (by default the one in WQBox) and
says what keeps WQIM from using it: no file, not a library, a library of
another system or architecture, one that does not load, or which of the
twelve entry points it lacks. Status 0 when WQIM can bind it, else 3. When
a workflow does not start, the same check tells why.
)"},
    {"version", false, "", "The versions of wqim-host and of the library it loads (also --version).\n"},
    {"help", false, "[COMMAND]", "The overview, or one command or script step in full.\n"},
    {"start", true, "[--mode N]", "Starts the workflow (else the first step that needs it does), in mode N.\n"},
    {"wait", true, "[CODE] [--timeout SECONDS]",
     R"(Waits for the final event of every operation started so far. CODE is the
exit code the workflow must then have (else status 4). When the wait runs
out (status 5) the tool sends "cancel" and waits as long again.
)"},
    {"sleep", true, "SECONDS", "Reports events while time passes.\n"},
    {"echo", true, "TEXT", "Prints a heading.\n"},
    {"defaults", true, "[--product CODE] [--dir FOLDER] [--lang LANGUAGE] [--scenario NAME]",
     "The defaults of the steps that follow.\n"},
    {"end", true, "", "Ends the workflow once every operation has told its end; only log,\nsummary, where, echo and check-backend follow.\n"},
};

// Tells which pages get kRequestOptions. The names are listed here and not marked in Topic, so a
// new command that takes these options has to be added here as well. The page of run does without
// the block: its own usage line names --scenario and its text explains --expect.
bool takesRequestOptions(const std::string& name) {
    return name == "install" || name == "update" || name == "uninstall" || name == "launch" ||
           name == "check-update" || name == "query";
}

} // namespace

// The default timeout and the exit statuses are plain words in this text. Nothing ties them to the
// code that applies them, so a change there has to be repeated here by hand.
std::string usage() {
    // In a raw string quotes need no escape, but a closing parenthesis directly followed by a
    // double quote would end the text early. The reverse order, a quote and then a parenthesis,
    // does no harm.
    return R"(usage: wqim-host [OPTIONS] COMMAND [ARGUMENTS]

A host program of WQIM: it loads the library at run time and drives one
workflow (start ... end) through its exports.

Commands:
  install       --product CODE [--dir FOLDER] [--lang LANGUAGE] | --request FILE
  update        as install
  uninstall     [DATA | --product CODE]
  launch        [DATA | --product CODE]
  check-update  [DATA | --product CODE]
  retry         [--v2 [TEXT]]
  cancel
  query         NAME [DATA | --product CODE]
  run           SCRIPT [--product CODE] [--dir FOLDER] [--lang LANGUAGE]
                [--scenario NAME]
  log           [--follow] [--level LEVEL] [--tail N] [--all] [--path FILE]
  summary       [--path FILE]
  where
  check-backend [PATH]
  version
  help          [COMMAND]

"wqim-host help COMMAND" tells more of a command, or of a script step:
start, wait, sleep, echo, defaults, end. install, update, uninstall and
check-update wait for their final event.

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

// Writes to text only when the topic is found; on false the caller's string is as it was. The name
// has to match exactly, upper and lower case included.
bool helpFor(const std::string& topic, std::string& text) {
    for (const Topic& entry : kTopics) {
        if (topic != entry.name)
            continue;
        // The blank is added only before a usage that is not empty: "where" stays "where", while
        // "sleep" becomes "sleep SECONDS".
        const std::string usageLine = std::string(entry.name) + (*entry.usage ? " " : "") + entry.usage;
        // For sleep the page begins "script step: sleep SECONDS", for summary "usage: wqim-host
        // [OPTIONS] summary [--path FILE]". An empty line and the entry's text follow.
        text = (entry.step ? "script step: " : "usage: wqim-host [OPTIONS] ") + usageLine + "\n\n" + entry.text;
        // The entry's text has already ended its last line, so this one line break gives an empty
        // line before the options.
        if (takesRequestOptions(topic))
            text += std::string("\n") + kRequestOptions;
        return true;
    }
    return false;
}

} // namespace wqimhost
