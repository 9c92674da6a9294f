// The commands of the command line and the steps of a script, one row each
// in the table of Commands.cpp: its name, where it may stand, its help, its
// options, what it makes of its other words, what it checks and what it
// does. A new command is a new row.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Arguments.h"

namespace wqimhost {

class Runner;

// An option: its word, the name of its value in the help (none for a flag),
// and where it goes in the step.
struct Option {
    const char* word;
    const char* value;  // nullptr: a flag
    // The value ("" for a flag) into the step; false with a message.
    bool (*take)(const std::string& word, const std::string& value, Step& step, std::string& error);
};

enum Trait : unsigned {
    kCommand = 1u << 0,         // a command of the command line
    kScriptStep = 1u << 1,      // a step of a script
    kWorkflowStep = 1u << 2,    // in a script, none follows the end of the workflow
    kStartsWorkflow = 1u << 3,  // the workflow is started before it runs
    kOpensWorkflow = 1u << 4,   // in a script, before every other step of the workflow
    kEndsWorkflow = 1u << 5,
    kSetsDefaults = 1u << 6,    // its request options are those of the steps after it
    kWaitsAlone = 1u << 7,      // as a command, a wait for its final event follows
    kRequestHelp = 1u << 8,     // its help tells of --scenario and --expect
    kOverviewTopic = 1u << 9,   // its mistakes point to the overview of the help
    kActsOnOperation = 1u << 10,  // retry, cancel: only after an operation of the same workflow
};

constexpr std::size_t kEveryWord = static_cast<std::size_t>(-1);

struct Command {
    using Finish = bool (*)(const std::vector<std::string>& words, Step& step, std::string& error);
    using Check = bool (*)(const Step& step, bool inScript, std::string& error);
    using Perform = std::optional<int> (*)(Runner& runner, const Step& step);
    // What a command line of this command asks for besides its steps.
    using Invoke = bool (*)(const Step& step, Invocation& invocation, std::string& error);

    Command(const char* commandName, unsigned commandTraits) : name(commandName), traits(commandTraits) {}
    Command& withUsage(const char* text) { usage = text; return *this; }
    Command& withSynopsis(const char* text) { synopsis = text; return *this; }
    Command& withHelp(const char* text) { help = text; return *this; }
    Command& withAction(const char* libraryName) { action = libraryName; return *this; }
    Command& withOptions(std::vector<Option> list) { options = std::move(list); return *this; }
    Command& withWords(std::size_t count, Finish what = nullptr) { most = count; finish = what; return *this; }
    Command& withCheck(Check what) { check = what; return *this; }
    Command& withPerform(Perform what) { perform = what; return *this; }
    Command& withInvoke(Invoke what) { invoke = what; return *this; }

    bool has(Trait trait) const { return (traits & trait) != 0; }

    const char* name;
    unsigned traits;
    const char* usage = "";     // after the name, in its help
    const char* synopsis = nullptr;  // in the overview, when not the usage
    const char* help = "";
    const char* action = "";    // the library's name of its action
    std::vector<Option> options;
    std::size_t most = 0;       // words besides the options; kEveryWord: all, "--" ones too
    Finish finish = nullptr;
    Check check = nullptr;
    Perform perform = nullptr;
    Invoke invoke = nullptr;    // none: its step (and a wait, kWaitsAlone) is run
};

// Every row, in the order of the help.
const std::vector<Command>& commands();
// A command of the command line or a step of a script by its name.
const Command* findCommand(const std::string& name, Trait where);

} // namespace wqimhost
