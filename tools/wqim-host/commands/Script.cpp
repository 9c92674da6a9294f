/*
 * Turns a script's text into steps, one line at a time, and refuses the script at its first wrong
 * line. Each line is split into words, parsed and checked on its own, then held against flags that
 * carry what the earlier lines did: whether the workflow has steps or has ended, and whether an
 * operation has come or may still run. Defaults are gathered along the way, so a step is checked
 * with the values in force at its line.
 */
#include "Script.h"

#include "Commands.h"
#include "LogFile.h"
#include "System.h"

namespace wqimhost {

// Steps are appended as their lines pass, so after a failure the list still holds those before the
// wrong line, and the caller must not run it.
bool readScript(const std::string& path, const RequestOptions& runDefaults, std::vector<Step>& steps,
                ArgumentError& failure) {
    failure.topic = "run";
    std::string& error = failure.message;
    std::string bytes;
    if (!readFile(pathFromText(path), bytes)) {
        error = "cannot read the script " + path;
        failure.unreadable = true;
        return false;
    }
    std::vector<std::string> lines;
    LineSplitter splitter;
    splitter.feed(decodeText(bytes), lines);
    splitter.finish(lines);

    RequestOptions defaults = runDefaults;
    bool workflowSteps = false;
    bool ended = false;
    bool operations = false;  // an operation has come in this workflow
    bool running = false;     // one that did not wait for its end, and no wait since
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = path + ":" + std::to_string(i + 1) + ": ";
        std::vector<std::string> words;
        failure.topic = "run";
        if (!splitWords(lines[i], words, error)) {
            error = where + error;
            return false;
        }
        if (words.empty())
            continue;
        Step step;
        step.line = i + 1;
        // The topic set above can change here to that of the command, so it is set anew for each
        // line.
        if (!parseScriptStep(words, step, failure) || !checkStep(step, defaults, true, failure)) {
            error = where + error;
            return false;
        }
        const Command& command = *step.command;
        if (command.has(kWorkflowStep)) {
            if (ended) {
                error = where + words[0] + " after end: the workflow has ended";
                return false;
            }
            if (command.has(kOpensWorkflow) && workflowSteps) {
                error = where + words[0] + " must come before the steps of the workflow";
                return false;
            }
            workflowSteps = true;
            ended = command.has(kEndsWorkflow);
        }
        // What retry and cancel act on must come before them.
        if (command.has(kActsOnOperation)) {
            const bool cancel = words[0] == "cancel";
            // After install --no-wait a cancel passes; after a plain install it is refused, while
            // a retry passes in both cases.
            if (cancel ? !running : !operations) {
                failure.topic = words[0];
                error = where + (cancel ? "cancel acts on an operation that runs, and none runs here: the operation "
                                          "before it must not wait for its end (--no-wait)"
                                        : "retry acts on an operation of this run, and none comes before it");
                return false;
            }
        }
        if (command.has(kWaitsAlone)) {
            operations = true;
            running = step.noWait;
        } else if (command.has(kStartsWorkflow) && words[0] == "wait") {
            running = false;
        }
        if (command.has(kSetsDefaults)) {
            // The line's own values come first and earlier defaults fill the gaps. Runner::perform
            // and performDefaults merge in the same order at run time, so check and run must
            // change together.
            RequestOptions merged = step.request;
            merged.fillFrom(defaults);
            defaults = merged;
        }
        steps.push_back(step);
        addWait(steps);
    }
    return true;
}

} // namespace wqimhost
