// Words for people: on a terminal one live bar per running operation, kept
// on screen when it ends; elsewhere one plain line per notification.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Console.h"
#include "ProgressView.h"
#include "Reporter.h"
#include "Text.h"
#include "Xml.h"

namespace wqimhost {
namespace {

// Turns the host's events into text for people, one method per kind of event, with a progress bar
// kept below the lines on a live terminal. Ordinary output goes through print and the tool's own
// diagnostics through diagnostic; both draw the bar again afterwards, so it stays last. The
// notification method drives the bar: it draws it, refreshes it, and on a final event leaves it on
// screen and resets the state for the next operation. The free functions at the end supply wording
// and create the reporter.
const char* levelName(int32_t level) {
    switch (level) {
    case WQIM_LEVEL_TRACE: return "TRACE";
    case WQIM_LEVEL_DEBUG: return "DEBUG";
    case WQIM_LEVEL_INFO: return "INFO";
    case WQIM_LEVEL_WARN: return "WARN";
    case WQIM_LEVEL_ERROR: return "ERROR";
    case WQIM_LEVEL_FATAL: return "FATAL";
    default: return "ALL";
    }
}

// %g drops trailing zeros and keeps six significant digits: 30.0 gives "30", 2.5 gives "2.5", but
// 1000000 gives "1e+06".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// A query's answer: the reference backend's documents as lists.
std::vector<std::string> answerLines(const QueryReport& report) {
    // A failed query without an answer adds no line, because query has already printed its result
    // code. After a success, the missing answer is itself the news, so it is put into words.
    if (!report.answer) {
        if (report.result != 0)
            return {};
        if (report.name == "getAvailableUpdates")
            return {"no updates (the backend stored no answer)"};
        if (report.name == "checkConflictingProcess")
            return {"nothing conflicts (the backend stored no answer)"};
        return {"no answer"};
    }
    const std::string& answer = *report.answer;
    XmlElement root;
    // Text that does not parse, or whose root is neither of the two names below, falls through to
    // the last line and is shown whole.
    if (parseXml(answer, root)) {
        std::vector<const XmlElement*> found;
        std::vector<std::string> lines;
        if (root.name == "AvailableUpdates") {
            root.findAll("Update", found);
            for (const XmlElement* update : found)
                lines.push_back("update: " + update->textOf("Product") + " " + update->textOf("Version"));
            if (lines.empty())
                lines.push_back("no updates");
            return lines;
        }
        if (root.name == "errorData") {
            root.findAll("process", found);
            for (const XmlElement* process : found)
                lines.push_back("running: " + process->text);
            return lines.empty() ? std::vector<std::string>{"nothing conflicts"} : lines;
        }
    }
    return {"answer: " + answer};
}

class TextReporter : public Reporter {
public:
    explicit TextReporter(bool live) : live_(live) {}

    void backendInstalled(const std::string& path) override { print("backend installed: " + path); }

    // A start that failed is told once, with its reason, as a problem.
    void started(const std::string& library, std::optional<int32_t> mode, int32_t result) override {
        // The mode is tested for presence, not value, so mode 0 is still named.
        if (result == 0)
            print("workflow started" + (mode ? " in mode " + std::to_string(*mode) : "") + " (" + library + ")");
    }

    void action(const ActionReport& report) override {
        print("> " + report.description);
        if (report.result != 0)
            print("  result " + std::to_string(report.result) +
                  (report.result == WQIM_RESULT_REFUSED ? ": refused, or the backend could not be reached" : ""));
    }

    void notification(const std::string& operation, const Notification& n) override {
        if (!live_) {
            // A log or a pipe wants the course, not every step: a line when
            // the phase changes and at each further tenth.
            if (!n.final()) {
                const std::string phase = phaseName(readProgressMessage(toUtf8(n.messageXml)).progressType, operation);
                // The division is cut to a whole number: 37 gives 3 and 40 gives 4, so moving from
                // 37 to 39 prints nothing while 40 prints a line. A fall to a lower tenth counts
                // as a change too.
                const int tenth = static_cast<int>(n.overallProgress / 10);
                if (phase != shownPhase_ || tenth != shownTenth_)
                    print("  " + progressLine(operation, n, 0));
                shownPhase_ = phase;
                shownTenth_ = tenth;
            }
        } else {
            // An operation's first notification draws at once, as no bar is shown yet. Later ones
            // within 40 ms of the last drawing are dropped, not queued; the next one drawn carries
            // the newer state.
            const auto now = std::chrono::steady_clock::now();
            // Redrawn at most 25 times a second; the last state always.
            if (n.final() || !barShown_ || now - drawn_ > std::chrono::milliseconds(40)) {
                if (!barShown_)
                    barWidth_ = barWidth(operation, n);  // kept while the bar is shown: no jitter
                // The status call does not pass through print, so the text is made fit for the
                // terminal here. It is stored for redrawBar to repeat.
                bar_ = terminalText("  " + progressLine(operation, n, barWidth_));
                Console::get().status(bar_);
                drawn_ = now;
                barShown_ = true;
            }
        }
        // The bar must be kept and barShown_ cleared before the outcome lines, or print would draw
        // the finished bar again below each of them.
        if (n.final()) {
            if (barShown_)
                Console::get().keepStatus();
            barShown_ = false;
            shownPhase_.clear();
            // No real tenth is -1, so the next operation's first notification prints a line even
            // at 0 percent in the same phase.
            shownTenth_ = -1;
            for (const std::string& line : outcomeLines(operation, n))
                print("  " + line);
        }
    }

    void hostLog(const HostLogLine& line) override {
        print("  log [" + std::string(levelName(line.level)) + "] " + line.module + "/" + line.component + ": " +
              line.message);
    }

    void query(const QueryReport& report) override {
        std::string head = "> query " + report.name;
        if (report.data)
            head += " " + *report.data;
        if (report.scenario)
            head += " (scenario " + *report.scenario + ")";
        print(head);
        if (report.result != 0)
            print("  result " + std::to_string(report.result));
        // An answer stored along with a non-zero result is still shown: answerLines looks at the
        // result only when there is no answer.
        for (const std::string& line : answerLines(report))
            print("  " + line);
    }

    // Silent here: a timeout, an abandoned operation and the workflow's end each have their own
    // line.
    void waited(const WaitReport&) override {}

    void interrupted(bool cancelSent) override {
        if (cancelSent)
            diagnostic("Ctrl+C: cancel sent; Ctrl+C again abandons the operation");
    }

    void timedOut(double seconds) override { diagnostic(timedOutText(seconds)); }

    void abandoned(const std::string& reason) override {
        barShown_ = false;  // nothing is drawn after this line
        diagnostic(abandonedText(reason));
    }

    void ended(int32_t exitCode, bool started) override {
        if (started)
            print("workflow ended, exit code " + std::to_string(exitCode));
    }

    void exited(int, std::optional<int32_t>) override {}

    void versions(const VersionReport& report) override {
        print("wqim-host " + report.tool);
        if (!report.library.empty())
            print("library " + (report.libraryVersion.empty() ? "?" : report.libraryVersion) + " (" + report.source +
                  " of " + report.library + ")");
    }

    void backendChecked(const BackendDiagnosis& d) override {
        print("checking " + d.path);
        if (!d.kind.empty())
            print("  " + d.kind);
        if (d.loaded) {
            print("  loaded");
            // With 12 entry points and 2 missing, the line reads "10 of the 12". The subtraction
            // is unsigned, so the missing names must come from that same list.
            const std::size_t all = backendEntryPoints().size();
            if (d.missing.empty()) {
                print("  all " + std::to_string(all) + " entry points");
            } else {
                std::string list;
                for (const std::string& name : d.missing)
                    list += (list.empty() ? "" : ", ") + name;
                print("  " + std::to_string(all - d.missing.size()) + " of the " + std::to_string(all) +
                      " entry points; missing: " + list);
            }
        }
        if (!d.problem)
            print(d.path + " can serve as the backend");
    }

    void echo(const std::string& text) override {
        print("");
        print("== " + text);
    }

    void places(const std::vector<Place>& places) override {
        for (const Place& place : places) {
            std::string line = place.what;
            // Paths start at column 13: "library" has 7 characters and gets 6 spaces. A name of 13
            // or more gets one space, and testing first keeps the unsigned subtraction from
            // wrapping.
            line.append(place.what.size() < 13 ? 13 - place.what.size() : 1, ' ');
            // Without a path the note stands in its place; with one, the note follows it.
            line += place.path.empty() ? "(" + place.note + ")" : place.path;
            if (!place.path.empty() && !place.note.empty())
                line += " (" + place.note + ")";
            print(line);
            if (!place.hostPath.empty())
                print(std::string(13, ' ') + "on this machine: " + place.hostPath);
        }
    }

    void logFile(const std::string& path) override { print("==> " + path + " <=="); }

    // As the log holds it, its time included.
    void logRecord(const ShownRecord& shown) override { print(shown.record->text); }

    void summary(const SummaryReport& report) override { print(report.text); }

    void wrote(const std::string& what, const std::string& path, const std::string& holding) override {
        print(what + " written: " + path + (holding.empty() ? "" : " (" + holding + ")"));
    }

    void problem(const std::string& where, const std::string& message) override {
        diagnostic((where.empty() ? "" : where + ": ") + message);
    }

private:
    // The widest bar up to 24 with which the line fits the terminal; never
    // below 10, the message at the end being cut instead.
    static int barWidth(const std::string& operation, const Notification& n) {
        // One column stays free at the right edge. On 80 columns room is 79: a rest of 60 gives a
        // bar of 19, a rest of 40 is held to 24, and a rest of 75 is raised to 10.
        const int room = Console::get().width() - 1;
        const int rest = static_cast<int>(displayWidth("  " + progressLine(operation, n, 0))) + 3;
        return std::clamp(room - rest, 10, 24);
    }

    // Every line may carry a caller's text (an action's data, a backend's
    // message, a log record): the terminal is shown its controls, never
    // given them to obey.
    void print(const std::string& line) {
        Console::get().line(terminalText(line));
        redrawBar();
    }

    // What the tool says of its own run, on standard error.
    void diagnostic(const std::string& text) {
        Console::get().errorLine("wqim-host: " + text);
        redrawBar();
    }

    // Repeats the stored text without computing it anew, so a printed line need not wait for the
    // next notification to get the bar back.
    void redrawBar() {
        if (barShown_)
            Console::get().status(bar_);
    }

    bool live_;
    std::string shownPhase_;  // without a terminal: the last line's phase and tenth
    int shownTenth_ = -1;
    bool barShown_ = false;
    // Meaningful only while barShown_ is true; measured again for each new bar.
    int barWidth_ = 0;
    std::string bar_;
    // Read only once a bar is shown, so its initial value never matters.
    std::chrono::steady_clock::time_point drawn_;
};

} // namespace

std::string timedOutText(double seconds) { return "no final event within " + secondsText(seconds) + " s: cancel sent"; }

std::string abandonedText(const std::string& reason) {
    return reason + ": operation abandoned; the workflow was not ended, as the operation may still report "
                    "(Install.log gets no end block)";
}

// The class is local to its source file, so callers get it only through here and choose bar or
// plain lines once, for its lifetime.
std::unique_ptr<Reporter> textReporter(bool live) { return std::make_unique<TextReporter>(live); }

} // namespace wqimhost
