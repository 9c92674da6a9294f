#include "Script.h"

#include "Commands.h"
#include "LogFile.h"
#include "System.h"

namespace wqimhost {

bool readScript(const std::string& path, const RequestOptions& runDefaults, std::vector<Step>& steps,
                ArgumentError& failure) {
    failure.topic = "run";
    std::string& error = failure.message;
    std::string bytes;
    if (!readFile(pathFromText(path), bytes)) {
        error = "cannot read the script " + path;
        return false;
    }
    std::vector<std::string> lines;
    LineSplitter splitter;
    splitter.feed(decodeText(bytes), lines);
    splitter.finish(lines);

    RequestOptions defaults = runDefaults;
    bool workflowSteps = false;
    bool ended = false;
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
        if (command.has(kSetsDefaults)) {
            RequestOptions merged = step.request;
            merged.fillFrom(defaults);
            defaults = merged;
        }
        steps.push_back(step);
    }
    return true;
}

} // namespace wqimhost
