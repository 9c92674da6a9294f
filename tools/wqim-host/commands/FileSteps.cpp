/*
 * Shows Install.log and Summary.htm through the Reporter and tells where the library, the backend
 * and these two files lie. For the log, showLog settles the live file, a state kept earlier and
 * the list of files, then gives the records to one LogView, which numbers, filters and prints them
 * or holds them back. With --follow a LogFollower feeds the same view afterwards, so the workflow
 * numbers run on, and a StateKeeper saves the place reached, but only for records the view has
 * already had. The perform functions at the end turn the outcome into an exit status, where
 * nullopt means that the step sets none.
 */
#include "FileSteps.h"

#include <chrono>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "LogFile.h"
#include "LogFiles.h"
#include "LogFollower.h"
#include "MachineFiles.h"
#include "Runner.h"
#include "StateKeeper.h"
#include "Steps.h"
#include "System.h"
#include "Workflows.h"

namespace wqimhost {
namespace {

// Records in, shown as the options say: filtered, the last --tail of them
// kept until the end of the files read.
class LogView {
public:
    // Options and filter are kept by reference and must outlive the view; showLog holds its own
    // copy of the filter for that.
    LogView(const LogOptions& options, const RecordFilter& filter, bool severalFiles, Reporter& reporter)
        : options_(options), filter_(filter), severalFiles_(severalFiles), reporter_(reporter) {}

    void offer(const fs::path& file, LogRecord& record) {
        // The tracker sees a record before the filter does, so workflow numbers count what was
        // read and do not shift with the filter options.
        const RecordPlace place = tracker_.add(record, index_++);
        if (!filter_.passes(record, place.workflow))
            return;
        // The record is moved out here: a caller must not use it after offer.
        Entry entry{pathText(file), std::move(record), place.workflow};
        if (!options_.tail || held_ == nullptr) {
            show(entry);
            return;
        }
        // With --tail 2 and the records A, B and C, A leaves when C arrives and B and C remain;
        // with --tail 0 each record leaves as soon as it is put in.
        held_->push_back(std::move(entry));
        if (held_->size() > *options_.tail)
            held_->pop_front();
    }

    // Until showHeld, the last --tail records are held back.
    void holdTail() {
        if (options_.tail)
            held_ = std::make_unique<std::deque<Entry>>();
    }
    void showHeld() {
        if (held_)
            for (const Entry& entry : *held_)
                show(entry);
        // Without the queue, offer prints directly, so records that come after this call appear at
        // once.
        held_.reset();
    }
    void restarted(const fs::path& live) { reporter_.logFile(pathText(live) + " (started again)"); }
    WorkflowCount workflows() const { return tracker_.count(); }
    void resume(const WorkflowCount& count) { tracker_.resume(count); }

private:
    struct Entry {
        std::string file;
        LogRecord record;
        int workflow;
    };

    void show(const Entry& entry) {
        // A heading comes only when the file changes between two shown records; a file whose
        // records are all filtered out gets none.
        if (severalFiles_ && entry.file != currentFile_)
            reporter_.logFile(entry.file);
        currentFile_ = entry.file;
        ShownRecord shown;
        shown.file = entry.file;
        // The pointer is good only during the call of logRecord: in offer the entry is a local
        // that ends with it.
        shown.record = &entry.record;
        shown.workflow = entry.workflow;
        shown.utcOffset = options_.utcOffset;
        shown.stream = options_.follow;
        reporter_.logRecord(shown);
    }

    const LogOptions& options_;
    const RecordFilter& filter_;
    const bool severalFiles_;
    Reporter& reporter_;
    WorkflowTracker tracker_;
    std::size_t index_ = 0;
    std::unique_ptr<std::deque<Entry>> held_;
    std::string currentFile_;
};

// The number of the workflow that started last in the files, or -1.
int lastWorkflow(const std::vector<fs::path>& files) {
    // A tracker of its own counts through the files in their order and without a filter, as
    // LogView does, so that both arrive at the same number.
    WorkflowTracker tracker;
    std::size_t index = 0;
    for (const fs::path& file : files)
        readRecords(file, [&](LogRecord& record) { tracker.add(record, index++); });
    return tracker.workflows().empty() ? -1 : tracker.workflows().back().number;
}

// The place after what the view was given, kept; false when following
// must stop, told unless Ctrl+C stopped it.
bool keepPlace(StateKeeper& keeper, const LogView& view, Reporter& reporter) {
    std::string problem;
    bool stop = false;
    // Only stop decides whether following ends: a failed save that leaves it unset is reported,
    // and the log goes on.
    if (!keeper.save(view.workflows(), problem, stop) && !problem.empty())
        reporter.problem("", problem);
    return !stop;
}

// Records of the follower into the view, the place kept every so many of
// them and after the last; false when following must stop.
bool offerFollowed(std::vector<FollowedRecord>& records, LogView& view, StateKeeper* keeper, Reporter& reporter) {
    // A kill repeats at most these many records, besides those of a look not yet given out.
    constexpr std::size_t kKeepEvery = 1000;
    for (std::size_t n = 0; n < records.size(); ++n) {
        view.offer(records[n].file, records[n].record);
        if (!keeper)
            continue;
        // The place moves on only after the view has had the record, so a run cut short between
        // the two repeats a record rather than loses it. Records the filter left out count as
        // handled too.
        keeper->handled(records[n].after);
        // Of 2500 records, the place is saved after the 1000th, the 2000th and the 2500th.
        if (((n + 1) % kKeepEvery == 0 || n + 1 == records.size()) && !keepPlace(*keeper, view, reporter))
            return false;
    }
    return true;
}

// New records of the live file until Ctrl+C, across its rotations.
bool follow(const fs::path& live, LogFollower& follower, LogView& view, StateKeeper* keeper, Reporter& reporter) {
    const int interrupts = interruptCount();
    // The count is compared with its value at entry, so a Ctrl+C from before does not end the
    // loop.
    while (interruptCount() == interrupts) {
        std::vector<FollowedRecord> records;
        std::vector<std::string> notes;
        bool restarted = false;
        follower.look(records, restarted, notes);
        for (const std::string& note : notes)
            reporter.problem("", note);
        if (restarted)
            view.restarted(live);
        // A stop asked for by the keeper is a failure, unless Ctrl+C came meanwhile; then it is
        // the normal end.
        if (!offerFollowed(records, view, keeper, reporter))
            return interruptCount() != interrupts;
        // After a look that brought records the next one follows at once; the pause below is only
        // for a quiet log, so a burst is read without delay.
        if (!records.empty())
            continue;
        // A transport that stopped without ending its program leaves no
        // reader: nothing follows for anyone.
        const std::optional<OutputBacklog> backlog = outputBacklog();
        if (backlog && backlog->readerGone)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace

bool showLog(const LogOptions& options, Reporter& reporter) {
    // Taken before any work, so that a Ctrl+C during the first reading counts as well when
    // offerFollowed or keepPlace stops.
    const int interrupts = interruptCount();
    std::string problem;
    const fs::path live = options.path ? pathFromText(*options.path) : installLogFile(problem);
    if (live.empty()) {
        reporter.problem("", "no Install.log: " + problem);
        return false;
    }
    // A state kept by an earlier follower: it goes on from there.
    std::optional<FollowState> kept;
    std::unique_ptr<StateKeeper> keeper;
    if (options.state) {
        const std::string logName = stateLogName(live);
        std::string problem;
        if (logName.find_first_of("\r\n") != std::string::npos)
            problem = "--state cannot name the log " + pathText(live) + ": its path holds a line break";
        keeper = std::make_unique<StateKeeper>(pathFromText(*options.state), logName);
        // A name refused above skips the read, and its message is the one reported here.
        if (!problem.empty() || !keeper->read(kept, problem)) {
            reporter.problem("", problem);
            return false;
        }
    }
    std::error_code error;
    const bool liveExists = fs::is_regular_file(live, error);
    // With a kept state the list stays empty: the follower alone goes on from the saved position,
    // and the rotated copies are not shown again.
    std::vector<fs::path> files = kept ? std::vector<fs::path>() : logFiles(live, options.all);
    // Followed, a log yet to be written is waited for.
    if (files.empty() && !options.follow) {
        reporter.problem("", "no log at " + pathText(live) +
                                 (options.path ? "" : " (the library writes it when a workflow starts)"));
        return false;
    }
    // The library starts every log with the UTF-16 byte-order mark.
    std::string start;
    // An empty live file passes, as a log may exist before its first bytes are written; a file of
    // one byte is refused.
    if (liveExists && readFileRange(live, 0, 2, start) && !start.empty() && start != "\xFF\xFE") {
        reporter.problem("", pathText(live) + " is not a log of WQIM: it does not start as Install.log does, "
                                              "with the UTF-16 byte-order mark");
        return false;
    }
    std::unique_ptr<LogFollower> follower;
    if (options.follow) {
        follower = std::make_unique<LogFollower>(live);
        // This relies on logFiles putting the live file last. Left in the list, its records would
        // be shown twice, once from the list and once by the follower.
        if (liveExists && !kept)
            files.pop_back();  // the follower reads it
    }
    if (kept) {
        std::vector<std::string> notes;
        std::string problem;
        // The position must be set before the first look, which reads on from there.
        if (!follower->resumeFrom(kept->position, notes, problem)) {
            reporter.problem("", "the state " + *options.state + " is refused: " + problem);
            return false;
        }
        for (const std::string& note : notes)
            reporter.problem("", note);
    }
    // A copy, because the number of the last workflow is filled in and the options are const. That
    // number is settled once, before the reading, from a fresh list that still holds the live
    // file.
    RecordFilter filter = options.filter;
    if (filter.lastWorkflow)
        filter.workflow = lastWorkflow(logFiles(live, options.all));
    // Two rotated copies and the follower make 3 sources, so headings are shown; a live file
    // followed alone makes 1 and gets none.
    LogView view(options, filter, files.size() + (follower ? 1 : 0) > 1, reporter);
    // A resumed view takes over the earlier workflow count, and --tail is not applied to it: its
    // records are shown as they come.
    if (kept)
        view.resume(kept->workflows);
    else
        view.holdTail();
    for (const fs::path& file : files) {
        // One file that cannot be read ends the step; records still held back for --tail are then
        // not shown.
        if (!readRecords(file, [&](LogRecord& record) { view.offer(file, record); })) {
            reporter.problem("", "cannot read " + pathText(file));
            return false;
        }
    }
    if (!follower) {
        view.showHeld();
        return true;
    }
    std::vector<FollowedRecord> records;
    std::vector<std::string> notes;
    bool restarted = false;
    follower->look(records, restarted, notes);
    // Both calls fill the same list before showHeld below, so the tail is chosen from the rotated
    // copies and the live file together.
    follower->flush(records);
    for (const std::string& note : notes)
        reporter.problem("", note);
    // Held back by --tail, the records of the first reading count once shown or left out.
    const bool held = options.tail && !kept;
    if (!offerFollowed(records, view, held ? nullptr : keeper.get(), reporter))
        return interruptCount() != interrupts;
    view.showHeld();
    // The first reading is saved as one step after its tail was shown. When the follower has no
    // position yet, nothing is saved.
    if (held && keeper && follower->position()) {
        keeper->handled(*follower->position());
        if (!keepPlace(*keeper, view, reporter))
            return interruptCount() != interrupts;
    }
    return follow(live, *follower, view, keeper.get(), reporter);
}

// Works in one pass over the input and never reads its own output again, so "&amp;lt;" becomes
// "&lt;" and not "<". Tags other than PRE stay in the text as they are.
std::string summaryText(const std::string& fileText) {
    std::string text;
    for (std::size_t i = 0; i < fileText.size(); ++i) {
        if (fileText[i] == '<') {
            const std::size_t end = fileText.find('>', i);
            if (end != std::string::npos) {
                std::string tag = fileText.substr(i + 1, end - i - 1);
                // Only ASCII letters are raised, so the comparison does not depend on the locale.
                for (char& c : tag)
                    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                if (tag == "PRE" || tag == "/PRE") {
                    // The index stays on the ">", and the loop's own step moves past it; the
                    // entities below use length - 1 for the same reason.
                    i = end;
                    continue;
                }
            }
        }
        // Only a CR right before an LF is dropped; one inside a line stays.
        if (fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n')
            continue;
        // The library escapes the three characters of markup in the text.
        bool entity = false;
        for (const auto& [name, character] : {std::pair<const char*, char>{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}) {
            const std::size_t length = std::char_traits<char>::length(name);
            if (fileText.compare(i, length, name) == 0) {
                text += character;
                i += length - 1;
                entity = true;
                break;
            }
        }
        if (!entity)
            text += fileText[i];
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Both results are left as they were when the first line is not "Exit Code: " with a number that
// parseInt32 accepts.
void readSummaryText(const std::string& text, std::optional<int32_t>& exitCode, std::optional<SummaryBlock>& block) {
    std::vector<std::string> lines;
    LineSplitter splitter;
    // The added line break ends the last line, since summaryText has stripped the closing ones.
    splitter.feed(text + "\n", lines);
    if (lines.empty() || lines[0].rfind("Exit Code: ", 0) != 0)
        return;
    int32_t code = 0;
    // "Exit Code: " has 11 characters, so "Exit Code: 3" leaves "3".
    if (!parseInt32(lines[0].substr(11), code))
        return;
    exitCode = code;
    SummaryLines reader;
    reader.start();
    // The body is empty because the condition does the work: the reader is fed from the second
    // line on until it refuses a line or the lines run out.
    for (std::size_t i = 1; i < lines.size() && reader.line(lines[i]); ++i) {
    }
    block = reader.block();
}

bool showSummary(const std::optional<std::string>& path, Reporter& reporter) {
    std::string problem;
    const fs::path file = path ? pathFromText(*path) : summaryFile(problem);
    if (file.empty()) {
        reporter.problem("", "no Summary.htm: " + problem);
        return false;
    }
    std::error_code error;
    // Something there that is no file, such as a folder, gets its own message; a missing path goes
    // on to readFile and is reported as no summary.
    if (fs::exists(file, error) && !fs::is_regular_file(file, error)) {
        reporter.problem("", pathText(file) + " is not a summary of WQIM: it is no file");
        return false;
    }
    std::string bytes;
    if (!readFile(file, bytes)) {
        reporter.problem("", "no summary at " + pathText(file) +
                                 (path ? "" : " (the library writes it at the end of each operation)"));
        return false;
    }
    const std::string decoded = decodeText(bytes);
    // The test is made on the decoded text and, unlike summaryText, accepts the opening tag in
    // capitals only.
    if (decoded.compare(0, 5, "<PRE>") != 0) {
        reporter.problem("", pathText(file) + " is not a summary of WQIM: it does not start as Summary.htm does, "
                                              "with <PRE>");
        return false;
    }
    SummaryReport report;
    report.path = pathText(file);
    report.text = summaryText(decoded);
    readSummaryText(report.text, report.exitCode, report.block);
    reporter.summary(report);
    return true;
}

void showPlaces(const std::optional<std::string>& libraryOption, const Library& loaded, Reporter& reporter) {
    std::vector<Place> places;
    std::error_code error;
    // An empty path is listed with the problem as its note, a path where nothing exists with the
    // note missing, and one that exists with no note. So a place that cannot be found is still a
    // row and not a failure.
    auto place = [&](const char* what, const fs::path& path, const std::string& problem, const char* missing) {
        Place entry;
        entry.what = what;
        if (path.empty()) {
            entry.note = problem;
        } else {
            entry.path = pathText(path);
            if (!fs::exists(path, error))
                entry.note = missing;
            entry.hostPath = hostSystemPath(path);
        }
        places.push_back(entry);
    };
    fs::path library = loaded.path();
    // When no library is loaded, the first candidate that is a regular file is named instead.
    if (library.empty()) {
        const std::optional<fs::path> given =
            libraryOption ? std::optional<fs::path>(pathFromText(*libraryOption)) : std::nullopt;
        for (const fs::path& candidate : libraryCandidates(given)) {
            if (fs::is_regular_file(candidate, error)) {
                library = candidate;
                break;
            }
        }
    }
    place("library", library, std::string(libraryFileName()) + " not found", "missing");
    std::string problem;
    const fs::path folder = backendFolder(problem);
    // An empty folder is passed on as it is: joined with the file name it would no longer be
    // empty, and the problem would not be told.
    place("backend", folder.empty() ? folder : folder / backendFileName(), problem, "not installed");
    // Cleared before each search, so that one place's problem is not shown for the next.
    problem.clear();
    place("Install.log", installLogFile(problem), problem, "not written yet");
    problem.clear();
    place("Summary.htm", summaryFile(problem), problem, "not written yet");
    reporter.places(places);
}

} // namespace wqimhost

namespace wqimhost {

StepResult performLog(Runner& runner, const Step& step) {
    const int interrupts = interruptCount();
    if (!showLog(step.log, runner.reporter()))
        return kExitHost;
    // --follow ends with Ctrl+C, as any run the key stops.
    if (step.log.follow && interruptCount() != interrupts)
        return kExitInterrupted;
    return std::nullopt;
}

StepResult performSummary(Runner& runner, const Step& step) {
    return showSummary(step.log.path, runner.reporter()) ? std::nullopt : std::optional<int>(kExitHost);
}

StepResult performWhere(Runner& runner, const Step&) {
    std::string ignored;
    // The load must come before showPlaces, which asks the library for its path. A failure is not
    // reported, for the list is shown either way.
    runner.loadLibrary(ignored);  // where the system finds it, when no candidate holds it
    showPlaces(runner.invocation().library, runner.library(), runner.reporter());
    return std::nullopt;
}

} // namespace wqimhost
