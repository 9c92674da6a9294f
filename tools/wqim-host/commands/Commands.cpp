/*
 * Describes the commands and script steps of the tool as rows of one table, and holds small
 * functions those rows point to. Option functions store a value in the Step, words functions then
 * deal with what stands beside the options, and check functions judge the step once its defaults
 * are known. After that a perform function carries the step out, or an invoke function turns it
 * into a request to the caller. The option, words and check functions return true to go on, or
 * false with error set to the text to show. findCommand finds a row by its name and by where it
 * may be used.
 */
#include "Commands.h"

#include "Help.h"
#include <tuple>

#include "LogFile.h"
#include "RecordTime.h"
#include "Steps.h"

namespace wqimhost {
namespace {

// Where the options put their values.

bool takeProduct(const std::string& word, const std::string& value, Step& step, std::string& error) {
    // The later checks ask only whether a product is set, not whether it holds text, so an empty
    // code would pass for a named product if it were stored here.
    if (value.empty()) {
        error = word + " needs a product code, not an empty text";
        return false;
    }
    step.request.product = value;
    return true;
}
// The field is a template argument, so each option gets a plain function of its own with the
// signature the table expects, and no state has to be passed along. The value is stored as it
// stands, an empty one included; a second use of the option replaces the first.
template <std::optional<std::string> RequestOptions::*Field>
bool takeRequestText(const std::string&, const std::string& value, Step& step, std::string&) {
    step.request.*Field = value;
    return true;
}
// The same pattern for the fields of LogOptions. The texts of --since and --until are only stored
// here; timeBounds turns them into times later.
template <std::optional<std::string> LogOptions::*Field>
bool takeLogText(const std::string&, const std::string& value, Step& step, std::string&) {
    step.log.*Field = value;
    return true;
}
// The same pattern one level deeper, for the filter inside the log options. --process is kept as
// text too, so nothing here tests that it is a number.
template <std::optional<std::string> RecordFilter::*Field>
bool takeFilterText(const std::string&, const std::string& value, Step& step, std::string&) {
    step.log.filter.*Field = value;
    return true;
}

// Writes the same field as expectedCode does for the word after wait, so a row should offer one of
// the two ways and not both. On failure int32Option has set the error and the step stays
// unchanged.
bool takeExpect(const std::string& word, const std::string& value, Step& step, std::string& error) {
    int32_t code;
    if (!int32Option(word, value, code, "a number", error))
        return false;
    step.expect = code;
    return true;
}
bool takeV2(const std::string&, const std::string&, Step& step, std::string&) {
    step.v2 = true;
    return true;
}
bool takeNoWait(const std::string&, const std::string&, Step& step, std::string&) {
    step.noWait = true;
    return true;
}
// The timeout of wait and the duration of sleep share step.seconds; which of them it means depends
// on the command of the step.
bool takeTimeout(const std::string& word, const std::string& value, Step& step, std::string& error) {
    double seconds;
    if (!secondsOption(word, value, seconds, error))
        return false;
    step.seconds = seconds;
    return true;
}
// The mode is read into a local first, so a word that is no number leaves step.mode untouched.
bool takeMode(const std::string& word, const std::string& value, Step& step, std::string& error) {
    int32_t mode;
    if (!int32Option(word, value, mode, "a number", error))
        return false;
    step.mode = mode;
    return true;
}
bool takeFollow(const std::string&, const std::string&, Step& step, std::string&) {
    step.log.follow = true;
    return true;
}
bool takeAll(const std::string&, const std::string&, Step& step, std::string&) {
    step.log.all = true;
    return true;
}
// Names and numbers are both left to parseLevel, and the filter receives a number either way. The
// list of names in the error repeats what the help of log says, so a new level has to be added in
// both texts.
bool takeLevel(const std::string&, const std::string& value, Step& step, std::string& error) {
    int level;
    if (!parseLevel(value, level)) {
        error = "--level takes TRACE, DEBUG, INFO, WARN, ERROR, FATAL or a number, not \"" + value + "\"";
        return false;
    }
    step.log.filter.level = level;
    return true;
}
bool takeTail(const std::string& word, const std::string& value, Step& step, std::string& error) {
    int32_t count;
    if (!int32Option(word, value, count, "a count", error))
        return false;
    // Tested before the cast, because a negative count would turn into a huge unsigned one: -1
    // would become the largest std::size_t and keep every record. Zero is allowed and means no
    // earlier records, which --follow uses to start at the end.
    if (count < 0) {
        error = "--tail takes a count, not " + std::to_string(count);
        return false;
    }
    step.log.tail = static_cast<std::size_t>(count);
    return true;
}

// Serves both spellings, -o and --output, which report and collect list as two options with this
// one function; when both are given, the later one stands.
bool takeOutput(const std::string&, const std::string& value, Step& step, std::string&) {
    step.output = value;
    return true;
}
// Keeps the offset in minutes. timeBounds reads it only after the options are through, so it also
// counts for a --since that stands before it on the line.
bool takeUtcOffset(const std::string& word, const std::string& value, Step& step, std::string& error) {
    int minutes = 0;
    if (!parseUtcOffset(value, minutes)) {
        error = word + " takes an offset from UTC such as +09:00, -05:30 or Z, not \"" + value + "\"";
        return false;
    }
    step.log.utcOffset = minutes;
    return true;
}
// The word last and a number go into separate fields, since the number of the last workflow is not
// known before the log is read.
bool takeWorkflow(const std::string& word, const std::string& value, Step& step, std::string& error) {
    int32_t number = 0;
    if (value == "last") {
        step.log.filter.lastWorkflow = true;
        return true;
    }
    // Workflows are counted from 1, so 0 and negative numbers are refused along with text that is
    // no number.
    if (!parseInt32(value, number) || number < 1) {
        error = word + " takes a workflow's number (from 1) or last, not \"" + value + "\"";
        return false;
    }
    step.log.filter.workflow = number;
    return true;
}

// Options that several commands share are defined once, so that their spelling, the name of their
// value and their function stay the same in each row that lists them.
const Option kProduct{"--product", "CODE", takeProduct};
const Option kScenario{"--scenario", "NAME", takeRequestText<&RequestOptions::scenario>};
const Option kRequestFile{"--request", "FILE", takeRequestText<&RequestOptions::requestFile>};
const Option kDir{"--dir", "FOLDER", takeRequestText<&RequestOptions::dir>};
const Option kLang{"--lang", "LANGUAGE", takeRequestText<&RequestOptions::lang>};
const Option kExpect{"--expect", "N", takeExpect};
// A null value name marks an option that stands alone, as with --v2, --follow and --all; the
// functions of these options ignore the value they are handed.
const Option kNoWait{"--no-wait", nullptr, takeNoWait};

// What the words besides the options say.

// --since and --until, once --utc-offset is known.
bool timeBounds(const std::vector<std::string>&, Step& step, std::string& error) {
    LogOptions& log = step.log;
    // Each tuple joins the option's name for the error, the text as given and the place for the
    // result. The last two are pointers, so the loop reads from and writes to the step itself and
    // not to copies.
    for (const auto& [word, text, bound] : {std::make_tuple("--since", &log.since, &log.filter.since),
                                            std::make_tuple("--until", &log.until, &log.filter.until)}) {
        // One star reaches the optional, two reach its text. A bound that was not given stays
        // unset in the filter.
        if (!*text)
            continue;
        int64_t local = 0;
        if (!parseTimeBound(**text, log.utcOffset, local, error)) {
            // parseTimeBound explains the fault without knowing which option it reads, so the
            // option's name is put in front here.
            error = std::string(word) + " " + error;
            return false;
        }
        *bound = local;
    }
    return true;
}

// Serves install and update, which take no free words. It only refuses both sources at once; that
// neither is named is left to requestNamed, because a product may still come from the defaults of
// the script or of run.
bool requestOrProduct(const std::vector<std::string>&, Step& step, std::string& error) {
    if (step.request.requestFile && step.request.product) {
        error = std::string(step.command->name) + ": --request and --product exclude each other";
        return false;
    }
    return true;
}
// Missing data is no error yet: dataNamed decides that later, when a product code from the
// defaults may stand in for it. The rows that use this function take one word at most, so nothing
// after words[0] is lost.
bool actionData(const std::vector<std::string>& words, Step& step, std::string&) {
    if (!words.empty())
        step.request.data = words[0];
    return true;
}
// The comparison is exact, letter case included. The same three names stand in both errors of
// queryWords and in the help of query, and queryDataNamed treats one of them specially, so a
// change has to reach all of these.
bool isQueryName(const std::string& name) {
    return name == "isProductUpdateEnabled" || name == "getAvailableUpdates" || name == "checkConflictingProcess";
}
bool queryWords(const std::vector<std::string>& words, Step& step, std::string& error) {
    if (words.empty()) {
        error = "query needs a name: isProductUpdateEnabled, getAvailableUpdates or checkConflictingProcess";
        return false;
    }
    // The first word is the name and the second the data: "query getAvailableUpdates X" sets
    // queryName to getAvailableUpdates and the request's data to X. Whether the data may be absent
    // depends on the name and is tested in queryDataNamed.
    step.queryName = words[0];
    if (!isQueryName(step.queryName)) {
        error = "query: the library answers isProductUpdateEnabled, getAvailableUpdates and "
                "checkConflictingProcess, not \"" + step.queryName + "\"";
        return false;
    }
    if (words.size() > 1)
        step.request.data = words[1];
    return true;
}
bool retryText(const std::vector<std::string>& words, Step& step, std::string& error) {
    if (words.empty())
        return true;
    // Only the v2 form takes a text, so "retry X" is refused as an unexpected word while "retry
    // --v2 X" keeps X. This relies on the options having been stored first, wherever --v2 stands
    // on the line. With --v2 and no word, retryText stays unset.
    if (!step.v2)
        return unexpectedWord(step.command->name, words[0], error);
    step.retryText = words[0];
    return true;
}
// Without a word the path stays unset, and performCheckBackend then takes the backend in its usual
// place.
bool backendPath(const std::vector<std::string>& words, Step& step, std::string&) {
    if (!words.empty())
        step.path = words[0];
    return true;
}
// Without a word, step.expect stays unset, so a plain wait asks for no particular exit code. A
// word that is no 32-bit number is refused and not ignored, since a mistyped code would otherwise
// drop the test.
bool expectedCode(const std::vector<std::string>& words, Step& step, std::string& error) {
    if (words.empty())
        return true;
    int32_t code;
    if (!parseInt32(words[0], code)) {
        error = "wait takes the exit code it expects, not \"" + words[0] + "\"";
        return false;
    }
    step.expect = code;
    return true;
}
bool sleepSeconds(const std::vector<std::string>& words, Step& step, std::string& error) {
    double seconds;
    // The test for an empty list comes first, because words[0] must not be read when there is
    // none. A missing word and an unreadable one get the same error.
    if (words.empty() || !parseSeconds(words[0], seconds)) {
        error = "sleep needs seconds";
        return false;
    }
    step.seconds = seconds;
    return true;
}
bool echoText(const std::vector<std::string>& words, Step& step, std::string&) {
    // The words are joined with single spaces and none in front: the words "Second" and "run" give
    // "Second run". Wider gaps survive only inside quotes, where the text is one word. No words
    // leave the text empty.
    for (std::size_t i = 0; i < words.size(); ++i)
        step.text += (i ? " " : "") + words[i];
    return true;
}
bool scriptPath(const std::vector<std::string>& words, Step& step, std::string& error) {
    for (const std::string& word : words) {
        if (word.compare(0, 1, "-") == 0 || step.path)
            return unexpectedWord("run", word, error);
        step.path = word;
    }
    if (!step.path) {
        error = "run needs a script";
        return false;
    }
    return true;
}
bool helpTopic(const std::vector<std::string>& words, Step& step, std::string& error) {
    if (words.size() > 1)
        return unexpectedWord("help", words[1], error);
    if (!words.empty()) {
        // The help text is fetched only to learn whether the topic exists and is then thrown away,
        // so an unknown topic fails while the line is read. The topic itself travels in step.path,
        // which invokeHelp reads.
        std::string text;
        if (!helpFor(words[0], text)) {
            error = "no help for \"" + words[0] + "\"";
            return false;
        }
        step.path = words[0];
    }
    return true;
}

// What a step checks once the defaults are known.

bool requestNamed(const Step& step, bool, std::string& error) {
    // Either source is enough, and the product may have come from the defaults, which is why this
    // is a check and not part of requestOrProduct.
    if (step.request.requestFile || step.request.product)
        return true;
    error = std::string(step.command->name) + " needs --product CODE or --request FILE";
    return false;
}
bool dataNamed(const Step& step, bool, std::string& error) {
    // The step's own data or a product code will do, and both together are accepted; this check
    // does not choose between them.
    if (step.request.data || step.request.product)
        return true;
    error = std::string(step.command->name) + " needs DATA or --product CODE";
    return false;
}
bool queryDataNamed(const Step& step, bool, std::string& error) {
    // isProductUpdateEnabled is let through without data; the two other names need data or a
    // product code.
    if (step.queryName == "isProductUpdateEnabled" || step.request.data || step.request.product)
        return true;
    error = "query " + step.queryName + " needs DATA or --product CODE";
    return false;
}
// The tests run from the broadest fault to the narrowest, and only the first one found is told.
// "log --state F --workflow last" without --follow stops at the second message, and the third
// appears only once --follow is added. Plain "log --follow" on the command line passes them all.
bool followable(const Step& step, bool inScript, std::string& error) {
    if (inScript && step.log.follow)
        error = "log --follow never ends: not in a script";
    else if (step.log.state && !step.log.follow)
        error = "log --state keeps the place of --follow: not without it";
    else if (step.log.state && step.log.filter.lastWorkflow)
        error = "log --state goes on across starts, --workflow last is of one start: name the workflow's number";
    else
        return true;
    return false;
}

// Commands that ask for something other than steps.

bool invokeRun(const Step& step, Invocation& invocation, std::string&) {
    // The step of run does no work itself: its path becomes the script to read, and its whole
    // request becomes the defaults for the steps of that script.
    invocation.script = step.path;
    invocation.defaults = step.request;
    return true;
}
bool invokeHelp(const Step& step, Invocation& invocation, std::string&) {
    invocation.help = true;
    // Without a topic, helpTopic stays as it was, and the request is for the overview.
    if (step.path)
        invocation.helpTopic = *step.path;
    return true;
}

// Traits are bits joined with an or. kBoth marks a row usable on the command line and in a script;
// a row with only one of the two bits is not found from the other side, as with run and sleep.
constexpr unsigned kBoth = kCommand | kScriptStep;
constexpr unsigned kOperation = kBoth | kWorkflowStep | kStartsWorkflow;

// The number given to withWords is how many free words the row accepts, and kEveryWord leaves the
// limit to the function named beside it. With 0 the function still runs and serves as a test
// across options, as timeBounds does. A row ends in withPerform when it is a step that is carried
// out, or in withInvoke when it changes what the whole run does. Help and usage are plain text, so
// they must be changed together with the options and the functions they describe.
std::vector<Command> table() {
    return {
        Command("install", kOperation | kWaitsAlone | kRequestHelp)
            .withUsage("--product CODE [--dir FOLDER] [--lang LANGUAGE] | --request FILE")
            .withHelp(R"(The action "install" with a request document, then a wait for its final
event. --product builds the document
  <DriverInfo><RequestInfo><ProductCode>CODE</ProductCode></RequestInfo></DriverInfo>
--request FILE sends the document in FILE (UTF-8 or UTF-16), read and checked
before anything starts. --dir and --lang fill the record's install folder
and install language, which the library adds to the document as InstallDir
and InstallLanguage.
)")
            .withAction("install")
            .withOptions({kProduct, kRequestFile, kDir, kLang, kScenario, kExpect, kNoWait})
            .withWords(0, requestOrProduct)
            .withCheck(requestNamed)
            .withPerform(performRequest),
        Command("update", kOperation | kWaitsAlone | kRequestHelp)
            .withUsage("--product CODE [--dir FOLDER] [--lang LANGUAGE] | --request FILE")
            .withSynopsis("as install")
            .withHelp("The action \"update\", as install sends \"install\".\n")
            .withAction("update")
            .withOptions({kProduct, kRequestFile, kDir, kLang, kScenario, kExpect, kNoWait})
            .withWords(0, requestOrProduct)
            .withCheck(requestNamed)
            .withPerform(performRequest),
        Command("uninstall", kOperation | kWaitsAlone | kRequestHelp)
            .withUsage("[DATA | --product CODE]")
            .withHelp("The action \"uninstall\" with DATA (or the product code) as its text, then a\nwait for its "
                      "final event.\n")
            .withAction("uninstall")
            .withOptions({kProduct, kScenario, kExpect, kNoWait})
            .withWords(1, actionData)
            .withCheck(dataNamed)
            .withPerform(performAction),
        Command("launch", kOperation | kRequestHelp)
            .withUsage("[DATA | --product CODE]")
            .withHelp("The action \"launchApp\" with DATA (or the product code) as its text.\n")
            .withAction("launchApp")
            .withOptions({kProduct, kScenario, kExpect})
            .withWords(1, actionData)
            .withCheck(dataNamed)
            .withPerform(performAction),
        Command("check-update", kOperation | kWaitsAlone | kRequestHelp)
            .withUsage("[DATA | --product CODE]")
            .withHelp("The action \"checkForUpdate\" with DATA (or the product code), then a wait\nfor its final "
                      "event.\n")
            .withAction("checkForUpdate")
            .withOptions({kProduct, kScenario, kExpect, kNoWait})
            .withWords(1, actionData)
            .withCheck(dataNamed)
            .withPerform(performAction),
        Command("retry", kOperation | kWaitsAlone | kActsOnOperation)
            .withUsage("[--v2 [TEXT]]")
            .withHelp(R"(The action "retry", or "retryv2" with TEXT, then a wait for the final event
of the run it resumes. A step of a script, after the operation it retries:
each run of wqim-host is a workflow of its own, so on the command line
there is nothing to retry.
)")
            .withAction("retry")
            .withOptions({{"--v2", nullptr, takeV2}, kExpect, kNoWait})
            .withWords(1, retryText)
            .withPerform(performControl),
        Command("cancel", kOperation | kActsOnOperation)
            .withHelp(R"(The action "cancel", for the operation that runs: a step of a script, after
an operation that does not wait for its end (--no-wait), with a wait step
after it. Each run of wqim-host is a workflow of its own, so on the command
line there is nothing to cancel.
)")
            .withAction("cancel")
            .withOptions({kExpect})
            .withPerform(performControl),
        Command("query", kOperation | kRequestHelp)
            .withUsage("NAME [DATA | --product CODE]")
            .withHelp(R"(The query NAME and its answer. The library answers
  isProductUpdateEnabled                 "true" or "false"
  getAvailableUpdates DATA               the backend's answer for DATA
  checkConflictingProcess DATA           the backend's answer for DATA
and no other name.
)")
            .withOptions({kProduct, kScenario, kExpect})
            .withWords(2, queryWords)
            .withCheck(queryDataNamed)
            .withPerform(performQuery),
        Command("run", kCommand)
            .withUsage("SCRIPT [--product CODE] [--dir FOLDER] [--lang LANGUAGE] [--scenario NAME]")
            .withSynopsis("SCRIPT [--product CODE] [--dir FOLDER] [--lang LANGUAGE]\n                [--scenario NAME]")
            .withHelp(R"(The steps of SCRIPT, one a line, in one workflow ('#' starts a comment,
quotes group words). A step is any command above but run, version and help,
or one of the script steps start, wait, sleep, echo, defaults and end (see
"wqim-host help STEP"). The options of run are the defaults of its steps.
Nothing runs when a line is wrong. In a script every call must return 0
unless its step says --expect N. As on the command line, install, update,
uninstall, check-update and retry wait for their final event; with
--no-wait the next step runs at once (a sleep, a query, a cancel, a wait),
and a further operation waits for it first, since the library's events do
not say which operation they belong to.
)")
            .withOptions({kProduct, kScenario, kDir, kLang})
            .withWords(kEveryWord, scriptPath)
            .withInvoke(invokeRun),
        Command("log", kBoth)
            .withUsage("[--follow [--state FILE]] [--level LEVEL] [--tail N] [--all] [--path FILE]\n"
                       "    [--since TIME] [--until TIME] [--workflow N|last] [--process PID]\n"
                       "    [--module NAME] [--component NAME] [--grep TEXT] [--utc-offset OFFSET]")
            .withSynopsis("[--follow [--state FILE]] [--level LEVEL] [--tail N] [--all]\n"
                          "                [--path FILE] [--since TIME] [--until TIME] [--workflow N|last]\n"
                          "                [--process PID] [--module NAME] [--component NAME] [--grep TEXT]\n"
                          "                [--utc-offset OFFSET]")
            .withHelp(R"(Install.log, readably: --level keeps the records of LEVEL (TRACE, DEBUG,
INFO, WARN, ERROR, FATAL or a number) and above, --tail N the last N,
--all the rotated copies first, --follow what is added until Ctrl+C, across
rotations, --path another file. A record must pass every filter:
  --since TIME, --until TIME  from, up to (both included) a local time of the
                    log, in ISO 8601 (2027-01-04, 2027-01-04T21:39,
                    2027-01-04 21:39:05.042), or back from now (90s, 30m, 2h, 7d)
  --workflow N      the Nth workflow in the files read (from 1), or the last
  --process PID, --module NAME, --component NAME   these columns (a module or
                    component in any letter case)
  --grep TEXT       records whose message holds TEXT, in any letter case
The times of Install.log are the local times of the machine that wrote it,
without an offset; the text view shows them as they are. --json gives them
in ISO 8601 without an offset, or with the one --utc-offset names (+09:00):
that offset also places a --since or --until that names one, and turns
"now" into the log's local time. With --follow, --json writes each record
as one line in the fields of the OpenTelemetry log data model (timestamp,
observed_timestamp, severity_text, severity_number, body, attributes), for
a log transport (docs/LOG-TRANSPORT.md); --tail 0 starts at the end.
--state FILE keeps the place of --follow in FILE: started again with it,
--follow goes on after the last record it gave out, through the copies the
log's rotations made meanwhile, and tells what was removed before it was
read; --all and --tail count only while FILE does not exist yet. A FILE
that is no such state, or the state of another log, is refused.
)")
            .withOptions({{"--follow", nullptr, takeFollow},
                          {"--all", nullptr, takeAll},
                          {"--path", "FILE", takeLogText<&LogOptions::path>},
                          {"--state", "FILE", takeLogText<&LogOptions::state>},
                          {"--level", "LEVEL", takeLevel},
                          {"--tail", "N", takeTail},
                          {"--since", "TIME", takeLogText<&LogOptions::since>},
                          {"--until", "TIME", takeLogText<&LogOptions::until>},
                          {"--utc-offset", "OFFSET", takeUtcOffset},
                          {"--workflow", "N", takeWorkflow},
                          {"--process", "PID", takeFilterText<&RecordFilter::process>},
                          {"--module", "NAME", takeFilterText<&RecordFilter::module>},
                          {"--component", "NAME", takeFilterText<&RecordFilter::component>},
                          {"--grep", "TEXT", takeFilterText<&RecordFilter::grep>}})
            .withWords(0, timeBounds)
            .withCheck(followable)
            .withPerform(performLog),
        Command("summary", kBoth)
            .withUsage("[--path FILE]")
            .withHelp("Summary.htm as text; with --json also its exit code, counts and entries.\n")
            .withOptions({{"--path", "FILE", takeLogText<&LogOptions::path>}})
            .withPerform(performSummary),
        Command("report", kBoth)
            .withUsage("[--path LOG] [--all] [-o FILE]")
            .withHelp(R"(One HTML file of Install.log (or LOG; --all: with its rotated copies
first) for a browser, that needs nothing but itself: the workflows with
their start, end, duration, exit code and counts, the records per minute
by level, and each workflow's records in pages, with filters by level,
workflow, process, module, component and text (the page's address keeps
them: #level=ERROR,FATAL&process=812&q=disk) and a link to the first error
of each workflow. Every text is shown as the log holds it, masked secrets
included; no script of the log's text can run (a strict
Content-Security-Policy, every text put in as text). -o FILE names the file
(default: <log's name>-report.html here; - for standard output).
)")
            .withOptions({{"--path", "LOG", takeLogText<&LogOptions::path>}, {"--all", nullptr, takeAll}, {"-o", "FILE", takeOutput},
                          {"--output", "FILE", takeOutput}})
            .withPerform(performReport),
        Command("collect", kCommand)
            .withUsage("[-o FILE]")
            .withHelp(R"(One archive of what a customer sends: Install.log, its rotated copies and a
temporary copy a rotation left, Summary.htm, the switch files, and
environment.txt (the library's and the backend's paths and versions, the
system, the locale, the UTC offset, the folders and variables in use). A
.tar.gz on Linux, a .zip on Windows; -o FILE names it (default:
wqim-collect-<machine>-<UTC time> here). Only regular files are taken,
never through a link: a link stays out and environment.txt names it.
)")
            .withOptions({{"-o", "FILE", takeOutput}, {"--output", "FILE", takeOutput}})
            .withPerform(performCollect),
        Command("where", kBoth)
            .withHelp("Where the library, the backend, Install.log and Summary.htm are.\n")
            .withPerform(performWhere),
        Command("check-backend", kBoth)
            .withUsage("[PATH]")
            .withHelp(R"(Loads a backend library as WQIM does (by default the one in WQBox) and
says what keeps WQIM from using it: no file, not a library, a library of
another system or architecture, one that does not load, or which of the
twelve entry points it lacks. Status 0 when WQIM can bind it, else 3. When
a workflow does not start, the same check tells why.
)")
            .withWords(1, backendPath)
            .withPerform(performCheckBackend),
        Command("version", kCommand)
            .withHelp("The versions of wqim-host and of the library it loads (also --version).\n")
            .withPerform(performVersion),
        Command("help", kCommand | kOverviewTopic)
            .withUsage("[COMMAND]")
            .withHelp("The overview, or one command or script step in full.\n")
            .withWords(kEveryWord, helpTopic)
            .withInvoke(invokeHelp),
        Command("start", kScriptStep | kWorkflowStep | kStartsWorkflow | kOpensWorkflow)
            .withUsage("[--mode N]")
            .withHelp("Starts the workflow (else the first step that needs it does), in mode N.\n")
            .withOptions({{"--mode", "N", takeMode}})
            .withPerform(performStart),
        Command("wait", kScriptStep | kWorkflowStep | kStartsWorkflow)
            .withUsage("[CODE] [--timeout SECONDS]")
            .withHelp(R"(Waits for the final event of every operation started so far. CODE is the
exit code the workflow must then have (else status 4). When the wait runs
out (status 5) the tool sends "cancel" and waits as long again.
)")
            .withOptions({{"--timeout", "SECONDS", takeTimeout}})
            .withWords(1, expectedCode)
            .withPerform(performWait),
        Command("sleep", kScriptStep | kWorkflowStep | kStartsWorkflow)
            .withUsage("SECONDS")
            .withHelp("Reports events while time passes.\n")
            .withWords(1, sleepSeconds)
            .withPerform(performSleep),
        Command("echo", kScriptStep)
            .withUsage("TEXT")
            .withHelp("Prints a heading.\n")
            .withWords(kEveryWord, echoText)
            .withPerform(performEcho),
        Command("defaults", kScriptStep | kSetsDefaults)
            .withUsage("[--product CODE] [--dir FOLDER] [--lang LANGUAGE] [--scenario NAME]")
            .withHelp("The defaults of the steps that follow.\n")
            .withOptions({kProduct, kScenario, kDir, kLang})
            .withPerform(performDefaults),
        Command("end", kScriptStep | kWorkflowStep | kEndsWorkflow)
            .withHelp("Ends the workflow once every operation has told its end; only log,\nsummary, where, echo and "
                      "check-backend follow.\n")
            .withPerform(performEnd),
    };
}

} // namespace

// The table is built on the first call and never changed afterwards, so references to it and
// pointers to its rows stay valid until the program ends. findCommand relies on that when it hands
// out the address of a row.
const std::vector<Command>& commands() {
    static const std::vector<Command> rows = table();
    return rows;
}

// A name that exists but lacks the trait gives null just as an unknown one does: "sleep" is found
// as a script step and not as a command, "run" the other way round. The caller has to test for
// null, and does not own the row it gets.
const Command* findCommand(const std::string& name, Trait where) {
    for (const Command& command : commands())
        if (name == command.name && command.has(where))
            return &command;
    return nullptr;
}

} // namespace wqimhost
