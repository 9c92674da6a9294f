// The command line and the steps of a script: what to do, parsed and
// checked before anything is done.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wqimhost {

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
    std::optional<int> level;
    std::optional<std::size_t> tail;  // records
    std::optional<std::string> path;
};

enum class StepKind {
    // Workflow steps: they need the library.
    Start, Install, Update, Uninstall, Launch, CheckUpdate, Retry, Cancel, Query, Wait, Sleep, End,
    // Steps of the script itself and of files on the machine.
    Echo, Defaults, Log, Summary, Where, CheckBackend, Version,
};

struct Step {
    StepKind kind = StepKind::Where;
    std::size_t line = 0;  // in its script; 0 on the command line
    RequestOptions request;
    std::string queryName;
    bool v2 = false;                 // retry: "retryv2"
    std::optional<std::string> retryText;
    std::optional<int32_t> expect;   // the action's or query's result; wait: the exit code
    std::optional<double> seconds;   // sleep; wait --timeout
    std::optional<int32_t> mode;     // start --mode
    std::string text;                // echo
    std::optional<std::string> path; // check-backend
    LogOptions log;
};

bool needsWorkflow(StepKind kind);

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
};

// False with a message for the user.
bool parseCommandLine(const std::vector<std::string>& words, Invocation& invocation, ArgumentError& error);
// One line of a script, split into words.
bool parseScriptStep(const std::vector<std::string>& words, Step& step, ArgumentError& error);
// An install or update step names a product or a request file, itself or
// through the defaults.
bool checkRequest(const Step& step, const RequestOptions& defaults, ArgumentError& error);
// Words of a script line: blanks separate, quotes group, '#' starts a comment.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// The queries the library answers.
bool isQueryName(const std::string& name);

} // namespace wqimhost
