/*
 * Turns a script into checked steps, reading the file whole before the first line is looked at.
 * Each line is split into words, parsed, checked against the defaults in force at that point and
 * held to the order of a workflow. The first bad line ends the reading, and steps then still holds
 * those added before it.
 */
#include "Script.h"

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
        // Lines without words are skipped but still counted, so the number matches the one an
        // editor shows.
        step.line = i + 1;
        if (!parseScriptStep(words, step, failure) || !checkRequest(step, defaults, failure)) {
            error = where + error;
            return false;
        }
        // Other steps may stand anywhere, even after end. A second start is refused as well,
        // because the first one set workflowSteps.
        if (needsWorkflow(step.kind)) {
            if (ended) {
                error = where + words[0] + " after end: the workflow has ended";
                return false;
            }
            if (step.kind == StepKind::Start && workflowSteps) {
                error = where + "start must come before the steps of the workflow";
                return false;
            }
            workflowSteps = true;
            ended = step.kind == StepKind::End;
        }
        if (step.kind == StepKind::Log && step.log.follow) {
            error = where + "log --follow never ends: not in a script";
            return false;
        }
        // Holds for the lines below only: this line was checked with the earlier defaults, and
        // steps already added stay as they are.
        if (step.kind == StepKind::Defaults) {
            RequestOptions merged = step.request;
            merged.fillFrom(defaults);
            defaults = merged;
        }
        steps.push_back(step);
    }
    return true;
}

} // namespace wqimhost
