// What the tool tells its user, as text (a live bar on a terminal, plain
// lines elsewhere) or as one JSON object per line. Called on the main
// thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackendCheck.h"
#include "LogFile.h"
#include "Notification.h"

namespace wqimhost {

struct ActionReport {
    std::string name;         // the library's action name: "install", "retryv2", ...
    std::string description;  // for people: "install SKY-EDITOR (scenario slow)"
    std::optional<std::string> data, installFolder, installLanguage, scenario;
    int32_t result = 0;
};

struct QueryReport {
    std::string name;
    std::optional<std::string> data, scenario;
    int32_t result = 0;
    std::optional<std::string> answer;  // the wide string the backend stored, if any
};

struct HostLogLine {
    int32_t level = 0;
    std::string module, component, extra1, extra2, message;
};

struct WaitReport {
    int32_t code = 0;  // the workflow's exit code when the wait ended
    std::optional<int32_t> expected;
    bool timedOut = false;
    bool abandoned = false;  // given up on a second Ctrl+C
    double timeout = 0;
};

struct VersionReport {
    std::string tool;
    std::string library;         // its path; empty when not found
    std::string libraryVersion;  // empty when its file tells none
    std::string source;          // where the version comes from
};

struct Place {
    std::string what;  // "library", "backend", "Install.log", "Summary.htm"
    std::string path;  // empty when unknown
    std::string note;  // why unknown, or "missing"
    std::string hostPath;  // under Wine: the Unix path
};

// A record as the log command shows it.
struct ShownRecord {
    std::string file;
    const LogRecord* record = nullptr;
    int workflow = 0;              // the number of its workflow; 0: none
    std::optional<int> utcOffset;  // minutes east of UTC of the log's times, when the reader gave it
    bool stream = false;           // for a log transport: the fields of the OpenTelemetry log data model
};

// Summary.htm: its text, and what it says when it holds an exit code and
// a summary block.
struct SummaryReport {
    std::string path;
    std::string text;
    std::optional<int32_t> exitCode;
    std::optional<SummaryBlock> block;
};

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void backendInstalled(const std::string& path) = 0;
    virtual void started(const std::string& library, std::optional<int32_t> mode, int32_t result) = 0;
    virtual void action(const ActionReport& report) = 0;
    virtual void notification(const std::string& operation, const Notification& notification) = 0;
    virtual void hostLog(const HostLogLine& line) = 0;
    virtual void query(const QueryReport& report) = 0;
    virtual void waited(const WaitReport& report) = 0;
    virtual void interrupted(bool cancelSent) = 0;
    // A wait ran out and "cancel" was sent.
    virtual void timedOut(double seconds) = 0;
    // The tool leaves while an operation may still report, so the
    // workflow is not ended; why, in words.
    virtual void abandoned(const std::string& reason) = 0;
    // started: false after a start that failed, whose reason was told.
    virtual void ended(int32_t exitCode, bool started) = 0;
    // The tool's exit status, last, after a workflow; its code once it has ended.
    virtual void exited(int status, std::optional<int32_t> workflowExitCode) = 0;
    virtual void versions(const VersionReport& report) = 0;
    virtual void backendChecked(const BackendDiagnosis& diagnosis) = 0;
    virtual void echo(const std::string& text) = 0;
    virtual void places(const std::vector<Place>& places) = 0;
    virtual void logFile(const std::string& path) = 0;  // before the records of one file of several
    virtual void logRecord(const ShownRecord& shown) = 0;
    virtual void summary(const SummaryReport& report) = 0;
    // A file the tool wrote (a report, an archive): what, where, and what it holds.
    virtual void wrote(const std::string& what, const std::string& path, const std::string& holding) = 0;
    // A failed step or a problem of the host's own; where: "file:line" or "".
    virtual void problem(const std::string& where, const std::string& message) = 0;
};

// The diagnostics both views give on standard error, after "wqim-host: ".
std::string timedOutText(double seconds);
std::string abandonedText(const std::string& reason);

std::unique_ptr<Reporter> textReporter(bool live);
std::unique_ptr<Reporter> jsonReporter();

} // namespace wqimhost
