// The report of a log: one HTML page for a browser (HtmlReport.h).
#include <iostream>

#include "HtmlReport.h"
#include "LogFiles.h"
#include "MachineFiles.h"
#include "OutputFile.h"
#include "Runner.h"
#include "Steps.h"
#include "System.h"

namespace wqimhost {

// Each failure ends in kExitHost through runner.failed, and success returns nothing, so that the
// run goes on to its next step.
StepResult performReport(Runner& runner, const Step& step) {
    Reporter& reporter = runner.reporter();
    std::string problem;
    const fs::path live = step.log.path ? runner.resolved(*step.log.path) : installLogFile(problem);
    if (live.empty())
        return runner.failed(step, "no Install.log: " + problem, kExitHost);
    const std::vector<fs::path> files = logFiles(live, step.log.all);
    if (files.empty())
        return runner.failed(step, "no log at " + pathText(live), kExitHost);
    const bool toOutput = step.output && *step.output == "-";
    // The default name takes the live log's name without folder and last extension: Install.log
    // gives Install-report.html. It does not pass through runner.resolved, so a script's folder
    // plays no part in it.
    const fs::path target = step.output ? runner.resolved(*step.output)
                                        : pathFromText(pathText(live.stem()) + "-report.html");
    OutputFile file;
    std::string refusal;
    // Truncation comes after the log files are found, so a missing log leaves an earlier report as
    // it was.
    if (!toOutput && !file.open(target, OutputFile::Mode::kTruncate, refusal))
        return runner.failed(step, refusal, kExitHost);
    std::ostream& out = toOutput ? std::cout : file.stream();
    ReportCounts counts;
    fs::path unreadable;
    if (!writeReport(files, out, counts, unreadable))
        return runner.failed(step, "cannot read " + pathText(unreadable), kExitHost);
    // Buffered bytes can fail as late as the flush, so the stream is tested after it.
    out.flush();
    if (!out)
        return runner.failed(step, "cannot write " + (toOutput ? std::string("the report") : pathText(target)),
                             kExitHost);
    if (!toOutput)
        reporter.wrote("report", pathText(target),
                       std::to_string(counts.workflows) + " workflows, " + std::to_string(counts.records) +
                           " records");
    return std::nullopt;
}

} // namespace wqimhost
