// The command line and the steps of a script: what to do, parsed and
// checked against the command table (Commands.h) before anything is done.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LogFilter.h"

namespace wqimhost {

struct Command;

// What an action's or a query's text is built from.
struct RequestOptions {
    std::optional<std::string> requestFile, product, dir, lang, scenario;
    std::optional<std::string> requestText;  // the request file's document, once read and checked
    std::optional<std::string> data;  // the positional text of uninstall, launch, check-update, query
    void fillFrom(const RequestOptions& defaults);
};

struct LogOptions {
    bool follow = false;
    bool all = false;
    std::optional<std::size_t> tail;  // records
    std::optional<std::string> path;
    std::optional<std::string> state;  // --follow keeps its place in this file
    std::optional<int> utcOffset;     // minutes east of UTC of the log's local times
    std::optional<std::string> since, until;  // as given; read into the filter once the offset is known
    RecordFilter filter;
};

// One command or script step with what its words said; the fields are
// those of every command, each reads its own.
struct Step {
    const Command* command = nullptr;
    std::size_t line = 0;  // in its script; 0 on the command line
    RequestOptions request;
    std::string queryName;
    bool v2 = false;                 // retry: "retryv2"
    bool noWait = false;             // an operation: no wait for its final event follows
    bool implicit = false;           // a wait the operation before it asked for
    std::optional<std::string> retryText;
    std::optional<int32_t> expect;   // the action's or query's result; wait: the exit code
    std::optional<double> seconds;   // sleep; wait --timeout
    std::optional<int32_t> mode;     // start --mode
    std::string text;                // echo
    std::optional<std::string> path; // check-backend; run: the script; help: the topic
    std::optional<std::string> output;  // report, collect: the file written
    LogOptions log;
};

struct Invocation {
    std::optional<std::string> library, installBackend;
    bool json = false;
    bool plain = false;
    bool hostLog = false;
    bool keepBackend = false;  // leave the installed backend in WQBox
    bool help = false;
    std::string helpTopic;  // empty: the overview
    std::optional<std::string> exitCodeFile;
    std::optional<int32_t> mode;
    double timeout = 60;  // seconds a wait lasts at most
    std::optional<std::string> script;  // run SCRIPT
    RequestOptions defaults;            // run's request options
    std::vector<Step> steps;            // of the command line; a script's are read later
};

// A wrong command line or script line: what is wrong, and the topic of
// `wqim-host help` that tells what is right ("" for the overview).
struct ArgumentError {
    std::string message;
    std::string topic;
    bool unreadable = false;  // a file named could not be read: status 3, not 2
};

// The wait that follows an operation (the last of steps) unless it says
// --no-wait.
void addWait(std::vector<Step>& steps);
// Why retry or cancel cannot stand where nothing runs before them.
std::string nothingToActOn(const std::string& name);

// False with a message for the user.
bool parseCommandLine(const std::vector<std::string>& words, Invocation& invocation, ArgumentError& error);
// One line of a script, split into words.
bool parseScriptStep(const std::vector<std::string>& words, Step& step, ArgumentError& error);
// What a step's command checks once the defaults are known (an install
// names a product or a request file, itself or through them).
bool checkStep(const Step& step, const RequestOptions& defaults, bool inScript, ArgumentError& error);
// Words of a script line: blanks separate, quotes group, '#' starts a comment.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// The messages of a word a command does not take.
bool unexpectedWord(const std::string& command, const std::string& word, std::string& error);

// Option values: false with a message that names the option.
bool int32Option(const std::string& option, const std::string& text, int32_t& value, const char* what,
                 std::string& error);
bool secondsOption(const std::string& option, const std::string& text, double& value, std::string& error);
bool parseInt32(const std::string& text, int32_t& value);
bool parseSeconds(const std::string& text, double& value);

} // namespace wqimhost
