/*
 * Turns a command line or one line of a script into steps to carry out. parseCommandLine first
 * picks out the options that hold for the whole run, then hands the remaining words to help, run
 * or a single command; for scripts, splitWords cuts a line into the words that parseScriptStep
 * takes. Both ways meet in parseStepWords, which reads through a shared Words cursor and fills one
 * Step. Whether a request names something to act on is checked separately, because a script's
 * defaults may still supply it. Failures are told by a false result together with a message.
 */
#include "Arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Help.h"
#include "LogFile.h"

namespace wqimhost {
namespace {

// One row of the table that maps a word to the kind of step it stands for.
struct Name {
    const char* word;
    StepKind kind;
    bool commandLine;  // also a subcommand, not only a script step
};

// The rows marked false make sense only between other steps, and the command line refuses them.
// The version row is the reverse case: parseScriptStep turns it down by its kind.
constexpr Name kSteps[] = {
    {"install", StepKind::Install, true},   {"update", StepKind::Update, true},
    {"uninstall", StepKind::Uninstall, true}, {"launch", StepKind::Launch, true},
    {"check-update", StepKind::CheckUpdate, true}, {"retry", StepKind::Retry, true},
    {"cancel", StepKind::Cancel, true},     {"query", StepKind::Query, true},
    {"log", StepKind::Log, true},           {"summary", StepKind::Summary, true},
    {"where", StepKind::Where, true},       {"check-backend", StepKind::CheckBackend, true},
    {"version", StepKind::Version, true},   {"start", StepKind::Start, false},
    {"wait", StepKind::Wait, false},        {"sleep", StepKind::Sleep, false},
    {"end", StepKind::End, false},          {"echo", StepKind::Echo, false},
    {"defaults", StepKind::Defaults, false},
};

// Accepts a text only when all of it is a number in range: "12x" fails because the conversion
// stops at the x. Negative numbers pass, and value is left alone on failure.
bool parseInt32(const std::string& text, int32_t& value) {
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    // Read as long long so that a number such as 3000000000 arrives intact and is then refused as
    // larger than 2147483647, where a 32-bit type would have lost it.
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Takes fractions and anything from 0 to 86400, which is one day, both ends included. The finite
// test keeps out "inf" and "nan", which strtod reads as numbers. value is written before the
// tests, so it means something only when the result is true.
bool parseSeconds(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !*end && std::isfinite(value) && value >= 0 && value <= 86400;
}

// A cursor over a list of words, passed by reference through the option parsers so that whoever
// recognises an option also consumes its value. It starts at a given index to step over a name
// already read.
class Words {
public:
    Words(const std::vector<std::string>& words, std::size_t from) : words_(words), at_(from) {}
    bool done() const { return at_ >= words_.size(); }
    // Does not test for the end: callers ask done() first.
    std::string take() { return words_[at_++]; }
    // Takes the next word whatever it looks like, so a value may begin with a dash, as a negative
    // number does. Only the end of the words counts as a missing value.
    bool value(const std::string& option, std::string& out, std::string& error) {
        if (done()) {
            error = option + " needs a value";
            return false;
        }
        out = take();
        return true;
    }

private:
    // A reference, not a copy: the list must outlive the cursor and keep its size and order while
    // it is in use.
    const std::vector<std::string>& words_;
    std::size_t at_;
};

// An option's value as a number or as seconds; false with a message.
bool int32Value(const std::string& option, Words& words, int32_t& value, const char* what, std::string& error) {
    // Two failures are told apart: no word left, and a word that is no number. The second quotes
    // what was given, as in: --mode takes a number, not "fast".
    std::string text;
    if (!words.value(option, text, error))
        return false;
    if (!parseInt32(text, value)) {
        error = option + " takes " + what + ", not \"" + text + "\"";
        return false;
    }
    return true;
}

bool secondsValue(const std::string& option, Words& words, double& value, std::string& error) {
    std::string text;
    if (!words.value(option, text, error))
        return false;
    if (!parseSeconds(text, value)) {
        error = option + " takes seconds, not \"" + text + "\"";
        return false;
    }
    return true;
}

// The result and taken answer different questions. False means an option was recognised but had no
// value; true with taken false means the word is not one of these and the caller should try
// elsewhere. The two flags say which options the step allows: one it does not allow is left
// untaken and ends up as an unknown option.
bool requestOption(const std::string& word, Words& words, RequestOptions& request, bool withRequestFile,
                   bool withFolders, bool& taken, std::string& error) {
    taken = true;
    // Points at the field the option fills, so that reading the value and its failure are written
    // once for all five.
    std::optional<std::string>* slot = nullptr;
    if (word == "--product")
        slot = &request.product;
    else if (word == "--scenario")
        slot = &request.scenario;
    else if (withRequestFile && word == "--request")
        slot = &request.requestFile;
    else if (withFolders && word == "--dir")
        slot = &request.dir;
    else if (withFolders && word == "--lang")
        slot = &request.lang;
    if (!slot) {
        taken = false;
        return true;
    }
    // Read into a local first, so the field stays as it was when the value is missing. An option
    // given twice keeps the last value.
    std::string value;
    if (!words.value(word, value, error))
        return false;
    *slot = value;
    return true;
}

// Follows the same convention as requestOption. The code goes through a local, so step.expect is
// set only by a value that could be read.
bool expectOption(const std::string& word, Words& words, Step& step, bool& taken, std::string& error) {
    taken = word == "--expect";
    int32_t code;
    if (!taken)
        return true;
    if (!int32Value(word, words, code, "a number", error))
        return false;
    step.expect = code;
    return true;
}

// Returns false every time, which lets callers write "return unknown(...)". A leading dash decides
// the wording: "log: unknown option --x" or "log: unexpected word "x"".
bool unknown(const std::string& step, const std::string& word, std::string& error) {
    error = word.compare(0, 1, "-") == 0 ? step + ": unknown option " + word
                                         : step + ": unexpected word \"" + word + "\"";
    return false;
}

// Reads the options of the log step, with the same meaning of taken. Flags are set at once; an
// option with a value changes its field only when that value was accepted.
bool logOption(const std::string& word, Words& words, LogOptions& log, bool& taken, std::string& error) {
    taken = true;
    std::string value;
    if (word == "--follow") {
        log.follow = true;
    } else if (word == "--all") {
        log.all = true;
    } else if (word == "--path") {
        if (!words.value(word, value, error))
            return false;
        log.path = value;
    } else if (word == "--level") {
        int level;
        if (!words.value(word, value, error))
            return false;
        // parseLevel decides what a level is; the message here lists its names, so the two have to
        // be kept in step.
        if (!parseLevel(value, level)) {
            error = "--level takes TRACE, DEBUG, INFO, WARN, ERROR, FATAL or a number, not \"" + value + "\"";
            return false;
        }
        log.level = level;
    } else if (word == "--tail") {
        int32_t count;
        if (!int32Value(word, words, count, "a count", error))
            return false;
        // Zero is a valid count, but a negative one must stop here: the cast below would turn -1
        // into a huge unsigned number.
        if (count < 0) {
            error = "--tail takes a count, not " + std::to_string(count);
            return false;
        }
        log.tail = static_cast<std::size_t>(count);
    } else {
        taken = false;
    }
    return true;
}

// Steps whose call has a result that --expect can name.
bool callsTheLibrary(StepKind kind) {
    // Wait is not in the list although it can expect a code too: it takes that code as a plain
    // word and not through --expect.
    switch (kind) {
    case StepKind::Install:
    case StepKind::Update:
    case StepKind::Uninstall:
    case StepKind::Launch:
    case StepKind::CheckUpdate:
    case StepKind::Retry:
    case StepKind::Cancel:
    case StepKind::Query: return true;
    default: return false;
    }
}

// The words of one step after its name.
bool parseStepWords(const std::string& name, Words& words, Step& step, std::string& error) {
    bool taken = false;
    std::vector<std::string> positional;
    // Each word is offered to the options of this step, then to --expect where that applies, and
    // is otherwise kept as a plain word. How many plain words are allowed is judged after the
    // loop, so options may stand before or after them.
    while (!words.done()) {
        const std::string word = words.take();
        switch (step.kind) {
        case StepKind::Install:
        case StepKind::Update:
            if (!requestOption(word, words, step.request, true, true, taken, error))
                return false;
            break;
        case StepKind::Uninstall:
        case StepKind::Launch:
        case StepKind::CheckUpdate:
        case StepKind::Query:
            if (!requestOption(word, words, step.request, false, false, taken, error))
                return false;
            break;
        case StepKind::Defaults:
            if (!requestOption(word, words, step.request, false, true, taken, error))
                return false;
            break;
        // The flag also decides whether a text may follow, which is looked at only after the loop:
        // "retry TEXT --v2" works as well as "retry --v2 TEXT".
        case StepKind::Retry:
            taken = word == "--v2";
            if (taken)
                step.v2 = true;
            break;
        case StepKind::Wait:
            taken = word == "--timeout";
            if (taken) {
                double seconds;
                if (!secondsValue(word, words, seconds, error))
                    return false;
                step.seconds = seconds;
            }
            break;
        case StepKind::Start:
            taken = word == "--mode";
            if (taken) {
                int32_t mode;
                if (!int32Value(word, words, mode, "a number", error))
                    return false;
                step.mode = mode;
            }
            break;
        case StepKind::Log:
            if (!logOption(word, words, step.log, taken, error))
                return false;
            break;
        case StepKind::Summary:
            taken = word == "--path";
            if (taken) {
                std::string value;
                if (!words.value(word, value, error))
                    return false;
                step.log.path = value;
            }
            break;
        // Steps without options of their own. Cancel ends up here as well and still gets --expect
        // from the test below.
        default: taken = false; break;
        }
        if (!taken && callsTheLibrary(step.kind) && !expectOption(word, words, step, taken, error))
            return false;
        if (taken)
            continue;
        // Only a double dash marks an unknown option here, so "wait -1" can name a negative exit
        // code. Echo keeps such words, since they are part of its text.
        if (word.compare(0, 2, "--") == 0 && step.kind != StepKind::Echo)
            return unknown(name, word, error);
        positional.push_back(word);
    }

    // What each step takes besides its options.
    std::size_t most = 0;
    // Sets the greatest number of plain words; steps not named take none. Whether a word is
    // required is decided in the second switch.
    switch (step.kind) {
    case StepKind::Uninstall:
    case StepKind::Launch:
    case StepKind::CheckUpdate: most = 1; break;
    case StepKind::Query: most = 2; break;
    case StepKind::CheckBackend: most = 1; break;
    case StepKind::Retry: most = step.v2 ? 1 : 0; break;
    case StepKind::Wait: most = 1; break;
    case StepKind::Sleep: most = 1; break;
    case StepKind::Echo: most = positional.size(); break;
    default: break;
    }
    // The first word beyond the limit is the one reported. It exists because the size is greater
    // than most.
    if (positional.size() > most)
        return unknown(name, positional[most], error);

    switch (step.kind) {
    case StepKind::Install:
    case StepKind::Update:
        // Looks at this step's own options only. A product from the defaults does not clash with a
        // request file, as fillFrom leaves it out in that case.
        if (step.request.requestFile && step.request.product) {
            error = name + ": --request and --product exclude each other";
            return false;
        }
        break;
    case StepKind::Uninstall:
    case StepKind::Launch:
    case StepKind::CheckUpdate:
        if (!positional.empty())
            step.request.data = positional[0];
        break;
    case StepKind::Query:
        if (positional.empty()) {
            error = "query needs a name: isProductUpdateEnabled, getAvailableUpdates or checkConflictingProcess";
            return false;
        }
        step.queryName = positional[0];
        // Names are checked while parsing, so a misspelt query in a script is refused before it
        // can be run. The names stand in isQueryName and in both messages, and a new one belongs
        // in all of them.
        if (!isQueryName(step.queryName)) {
            error = "query: the library answers isProductUpdateEnabled, getAvailableUpdates and "
                    "checkConflictingProcess, not \"" + step.queryName + "\"";
            return false;
        }
        if (positional.size() > 1)
            step.request.data = positional[1];
        break;
    case StepKind::Retry:
        if (!positional.empty())
            step.retryText = positional[0];
        break;
    case StepKind::CheckBackend:
        if (!positional.empty())
            step.path = positional[0];
        break;
    case StepKind::Wait:
        if (!positional.empty()) {
            // "wait 0" means that an exit code of 0 is expected. It goes into the same field that
            // --expect fills for other steps; without a word the field stays unset.
            int32_t code;
            if (!parseInt32(positional[0], code)) {
                error = "wait takes the exit code it expects, not \"" + positional[0] + "\"";
                return false;
            }
            step.expect = code;
        }
        break;
    case StepKind::Sleep: {
        double seconds;
        // Unlike the word of wait, this one is required, so a missing word and an unreadable one
        // get the same message.
        if (positional.empty() || !parseSeconds(positional[0], seconds)) {
            error = "sleep needs seconds";
            return false;
        }
        step.seconds = seconds;
        break;
    }
    case StepKind::Echo:
        // Joins the words with single spaces. Blanks inside quotes have survived splitWords, so
        // the words "a" and "b  c" give "a b  c".
        for (std::size_t i = 0; i < positional.size(); ++i)
            step.text += (i ? " " : "") + positional[i];
        break;
    default: break;
    }
    return true;
}

// With commandLine true only the rows marked as subcommands match; with false the whole table
// does. kind is written only on a match.
bool stepKind(const std::string& word, bool commandLine, StepKind& kind) {
    for (const Name& name : kSteps) {
        if (word == name.word && (name.commandLine || !commandLine)) {
            kind = name.kind;
            return true;
        }
    }
    return false;
}

// Checked once the defaults are known: a request needs something to name.
bool checkMergedRequest(const Step& step, std::string& error) {
    const RequestOptions& request = step.request;
    switch (step.kind) {
    case StepKind::Install:
    case StepKind::Update:
        if (!request.requestFile && !request.product) {
            error = std::string(step.kind == StepKind::Install ? "install" : "update") +
                    " needs --product CODE or --request FILE";
            return false;
        }
        return true;
    case StepKind::Uninstall:
    case StepKind::Launch:
    case StepKind::CheckUpdate:
        if (!request.data && !request.product) {
            error = std::string(step.kind == StepKind::Uninstall ? "uninstall"
                                : step.kind == StepKind::Launch  ? "launch"
                                                                 : "check-update") +
                    " needs DATA or --product CODE";
            return false;
        }
        return true;
    case StepKind::Query:
        // isProductUpdateEnabled passes without data or product; the other two queries need one of
        // them.
        if ((step.queryName == "getAvailableUpdates" || step.queryName == "checkConflictingProcess") &&
            !request.data && !request.product) {
            error = "query " + step.queryName + " needs DATA or --product CODE";
            return false;
        }
        return true;
    default: return true;
    }
}

} // namespace

// Fills only what the step left open, so a step's own option wins over a default. With a default
// product P, a step that has a request file stays without a product but still gets the folder,
// language and scenario. data and requestFile have no default.
void RequestOptions::fillFrom(const RequestOptions& defaults) {
    // A request file names its own product.
    if (!product && !requestFile)
        product = defaults.product;
    if (!dir)
        dir = defaults.dir;
    if (!lang)
        lang = defaults.lang;
    if (!scenario)
        scenario = defaults.scenario;
}

// Written as a list of exceptions: a new kind of step counts as needing the workflow until it is
// named here.
bool needsWorkflow(StepKind kind) {
    return kind != StepKind::Echo && kind != StepKind::Defaults && kind != StepKind::Log &&
           kind != StepKind::Summary && kind != StepKind::Where && kind != StepKind::CheckBackend &&
           kind != StepKind::Version;
}

bool isQueryName(const std::string& name) {
    return name == "isProductUpdateEnabled" || name == "getAvailableUpdates" || name == "checkConflictingProcess";
}

// Fills step in place and sets only what the words mention; echo even appends to its text. Callers
// should therefore pass a new Step for each line.
bool parseScriptStep(const std::vector<std::string>& words, Step& step, ArgumentError& error) {
    // The topic says which command the failure belongs to. It is run until the step's own name has
    // been recognised.
    error.topic = "run";
    if (words.empty()) {
        error.message = "an empty step";
        return false;
    }
    if (!stepKind(words[0], false, step.kind) || step.kind == StepKind::Version) {
        error.message = "unknown step \"" + words[0] + "\"";
        return false;
    }
    error.topic = words[0];
    Words rest(words, 1);
    // A missing product is no failure yet, since the script's defaults can supply one;
    // checkRequest makes that test once they are known.
    return parseStepWords(words[0], rest, step, error.message);
}

// Works in two passes: the first takes out the options for the whole invocation, wherever they
// stand, and the second reads what is left as a command with its words. Because of the first pass
// --mode and --timeout given with a command go to the invocation and not to its step.
bool parseCommandLine(const std::vector<std::string>& arguments, Invocation& invocation, ArgumentError& failure) {
    failure.topic.clear();
    std::string& error = failure.message;
    std::vector<std::string> rest;
    // Starts at 1: the first argument is skipped, as a program's own name would be.
    Words all(arguments, 1);
    while (!all.done()) {
        const std::string word = all.take();
        std::string value;
        if (word == "--library" || word == "--install-backend" || word == "--exit-code") {
            if (!all.value(word, value, error))
                return false;
            (word == "--library" ? invocation.library
             : word == "--exit-code" ? invocation.exitCodeFile
                                     : invocation.installBackend) = value;
        } else if (word == "--json") {
            invocation.json = true;
        } else if (word == "--plain") {
            invocation.plain = true;
        } else if (word == "--host-log") {
            invocation.hostLog = true;
        } else if (word == "--keep-backend") {
            invocation.keepBackend = true;
        } else if (word == "--help" || word == "-h") {
            invocation.help = true;
        } else if (word == "--version") {
            // Put at the front, so that it becomes the command even when other words came first.
            // Those words then count as unexpected, since version takes none.
            rest.insert(rest.begin(), "version");
        } else if (word == "--mode") {
            int32_t mode;
            if (!int32Value(word, all, mode, "a number", error))
                return false;
            invocation.mode = mode;
        } else if (word == "--timeout") {
            if (!secondsValue(word, all, invocation.timeout, error))
                return false;
        } else {
            rest.push_back(word);
        }
    }
    // Asking for help wins over missing or wrong commands, whose words are not looked at any more.
    // An option of the first pass without a proper value has already failed above.
    if (invocation.help)
        return true;
    // No command is fine when a backend is to be installed: the invocation then succeeds with no
    // steps at all.
    if (rest.empty()) {
        if (invocation.installBackend) {
            invocation.keepBackend = true;  // installing it is all there is to do
            return true;
        }
        error = "no command given";
        return false;
    }
    const std::string& command = rest[0];
    if (command == "help") {
        // Help takes one topic at most, so the word at index 2 is the first one too many.
        if (rest.size() > 2)
            return unknown("help", rest[2], error);
        if (rest.size() == 2) {
            std::string text;
            if (!helpFor(rest[1], text)) {
                error = "no help for \"" + rest[1] + "\"";
                return false;
            }
            invocation.helpTopic = rest[1];
        }
        invocation.help = true;
        return true;
    }
    // From here on a failure is about this command; the failures above leave the topic empty.
    failure.topic = command;
    if (command == "run") {
        Words words(rest, 1);
        while (!words.done()) {
            const std::string word = words.take();
            bool taken = false;
            // These options become the defaults for the script's steps. A request file is not
            // among them, so --request is reported as an unknown option of run.
            if (!requestOption(word, words, invocation.defaults, false, true, taken, error))
                return false;
            if (taken)
                continue;
            // A single dash is enough to be refused here, unlike in a step. A second plain word is
            // refused too, as the script has been named already.
            if (word.compare(0, 1, "-") == 0 || invocation.script)
                return unknown("run", word, error);
            invocation.script = word;
        }
        if (!invocation.script) {
            error = "run needs a script";
            return false;
        }
        return true;
    }
    Step step;
    // On failure the word is looked up again in the whole table, so that "sleep" gets a hint that
    // it belongs in a script and only a word found nowhere is called unknown.
    if (!stepKind(command, true, step.kind)) {
        StepKind kind;
        if (stepKind(command, false, kind)) {
            error = "\"" + command + "\" is a step of a script (see run)";
        } else {
            error = "unknown command \"" + command + "\"";
            failure.topic.clear();
        }
        return false;
    }
    Words words(rest, 1);
    // A single command has no defaults to wait for, so the request must be complete at once.
    if (!parseStepWords(command, words, step, error) || !checkMergedRequest(step, error))
        return false;
    invocation.steps.push_back(step);
    // On its own an operation is waited for to its end.
    const StepKind kind = step.kind;
    // Launch, retry, cancel and query get no wait of their own. The added one has no expected code
    // and no time limit set here.
    if (kind == StepKind::Install || kind == StepKind::Update || kind == StepKind::Uninstall ||
        kind == StepKind::CheckUpdate) {
        Step wait;
        wait.kind = StepKind::Wait;
        invocation.steps.push_back(wait);
    }
    return true;
}

// Merges into a copy, so the step itself keeps only what was written in the script and the
// defaults can be applied to it separately. The topic is left for the caller to set.
bool checkRequest(const Step& step, const RequestOptions& defaults, ArgumentError& error) {
    Step merged = step;
    merged.request.fillFrom(defaults);
    return checkMergedRequest(merged, error.message);
}

// Splits at blanks and tabs. Quotes only protect what is between them and do not end a word: a"b
// c"d is the one word "ab cd". A backslash is an ordinary character. A blank line or a comment
// gives true and no words, which parseScriptStep would report as an empty step, and on failure
// words may hold those found so far.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    // Tells an empty quoted word from no word at all: "" sets it while word stays empty, so the
    // empty value is kept.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord)
                words.push_back(word);
            word.clear();
            // Runs of blanks add nothing, because the first one has already cleared the flag.
            inWord = false;
        } else if (c == '#' && !inWord) {
            // A # starts a comment only where a word could begin: "a#b" stays one word.
            break;
        } else if (c == '"' || c == '\'') {
            // Searches for the same kind of quote, so the other kind is plain text inside: "it's"
            // gives it's.
            const std::size_t end = line.find(c, i + 1);
            if (end == std::string::npos) {
                error = std::string("a quote ") + c + " is not closed";
                return false;
            }
            word += line.substr(i + 1, end - i - 1);
            inWord = true;
            // Moves to the closing quote; the loop's own step then goes past it.
            i = end;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it, so it is added here.
    if (inWord)
        words.push_back(word);
    return true;
}

} // namespace wqimhost
