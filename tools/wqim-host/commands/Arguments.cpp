#include "Arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Commands.h"

namespace wqimhost {
namespace {

class Words {
public:
    Words(const std::vector<std::string>& words, std::size_t from) : words_(words), at_(from) {}
    bool done() const { return at_ >= words_.size(); }
    std::string take() { return words_[at_++]; }
    bool value(const std::string& option, std::string& out, std::string& error) {
        if (done()) {
            error = option + " needs a value";
            return false;
        }
        out = take();
        return true;
    }

private:
    const std::vector<std::string>& words_;
    std::size_t at_;
};

const Option* optionOf(const Command& command, const std::string& word) {
    for (const Option& option : command.options)
        if (word == option.word)
            return &option;
    return nullptr;
}

// The words of one step after its name: its options, then the rest.
bool parseStepWords(Words& words, Step& step, std::string& error) {
    const Command& command = *step.command;
    std::vector<std::string> positional;
    while (!words.done()) {
        const std::string word = words.take();
        if (const Option* option = optionOf(command, word)) {
            std::string value;
            if (option->value && !words.value(word, value, error))
                return false;
            if (!option->take(word, value, step, error))
                return false;
            continue;
        }
        if (word.compare(0, 2, "--") == 0 && command.most != kEveryWord)
            return unexpectedWord(command.name, word, error);
        positional.push_back(word);
    }
    if (positional.size() > command.most)
        return unexpectedWord(command.name, positional[command.most], error);
    return !command.finish || command.finish(positional, step, error);
}

} // namespace

bool parseInt32(const std::string& text, int32_t& value) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool parseSeconds(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !*end && std::isfinite(value) && value >= 0 && value <= 86400;
}

bool int32Option(const std::string& option, const std::string& text, int32_t& value, const char* what,
                 std::string& error) {
    if (parseInt32(text, value))
        return true;
    error = option + " takes " + what + ", not \"" + text + "\"";
    return false;
}

bool secondsOption(const std::string& option, const std::string& text, double& value, std::string& error) {
    if (parseSeconds(text, value))
        return true;
    error = option + " takes seconds, not \"" + text + "\"";
    return false;
}

bool unexpectedWord(const std::string& command, const std::string& word, std::string& error) {
    error = word.compare(0, 1, "-") == 0 ? command + ": unknown option " + word
                                         : command + ": unexpected word \"" + word + "\"";
    return false;
}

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

bool parseScriptStep(const std::vector<std::string>& words, Step& step, ArgumentError& error) {
    error.topic = "run";
    if (words.empty()) {
        error.message = "an empty step";
        return false;
    }
    step.command = findCommand(words[0], kScriptStep);
    if (!step.command) {
        error.message = "unknown step \"" + words[0] + "\"";
        return false;
    }
    error.topic = words[0];
    Words rest(words, 1);
    return parseStepWords(rest, step, error.message);
}

bool checkStep(const Step& step, const RequestOptions& defaults, bool inScript, ArgumentError& error) {
    if (!step.command->check)
        return true;
    Step merged = step;
    merged.request.fillFrom(defaults);
    return step.command->check(merged, inScript, error.message);
}

bool parseCommandLine(const std::vector<std::string>& arguments, Invocation& invocation, ArgumentError& failure) {
    failure.topic.clear();
    std::string& error = failure.message;
    std::vector<std::string> rest;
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
            rest.insert(rest.begin(), "version");
        } else if (word == "--mode") {
            int32_t mode;
            if (!all.value(word, value, error) || !int32Option(word, value, mode, "a number", error))
                return false;
            invocation.mode = mode;
        } else if (word == "--timeout") {
            if (!all.value(word, value, error) || !secondsOption(word, value, invocation.timeout, error))
                return false;
        } else {
            rest.push_back(word);
        }
    }
    if (invocation.help)
        return true;
    if (rest.empty()) {
        if (invocation.installBackend) {
            invocation.keepBackend = true;  // installing it is all there is to do
            return true;
        }
        error = "no command given";
        return false;
    }
    const std::string& name = rest[0];
    Step step;
    step.command = findCommand(name, kCommand);
    if (!step.command) {
        if (findCommand(name, kScriptStep)) {
            failure.topic = name;
            error = "\"" + name + "\" is a step of a script (see run)";
        } else {
            error = "unknown command \"" + name + "\"";
        }
        return false;
    }
    if (!step.command->has(kOverviewTopic))
        failure.topic = name;
    Words words(rest, 1);
    if (!parseStepWords(words, step, error) || !checkStep(step, RequestOptions(), false, failure))
        return false;
    if (step.command->has(kActsOnOperation)) {
        error = nothingToActOn(name);
        return false;
    }
    if (step.command->invoke)
        return step.command->invoke(step, invocation, error);
    invocation.steps.push_back(step);
    addWait(invocation.steps);
    return true;
}

std::string nothingToActOn(const std::string& name) {
    return name + " acts on an operation of this run, and a run of wqim-host is a workflow of its own: on the "
                  "command line nothing runs to " + name + " (in a script, put it after the operation)";
}

void addWait(std::vector<Step>& steps) {
    const Step& operation = steps.back();
    if (!operation.command->has(kWaitsAlone) || operation.noWait)
        return;
    Step wait;
    wait.command = findCommand("wait", kScriptStep);
    wait.line = operation.line;
    wait.implicit = true;
    steps.push_back(wait);
}

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '"' || c == '\'') {
            const std::size_t end = line.find(c, i + 1);
            if (end == std::string::npos) {
                error = std::string("a quote ") + c + " is not closed";
                return false;
            }
            word += line.substr(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return true;
}

} // namespace wqimhost
