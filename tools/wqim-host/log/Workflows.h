// The workflows in a log. The library opens each with its start banner and
// closes it with its end banner, and between them writes the exit code with
// its summary block; processes may write into one log at once, so a record
// belongs to the workflow its process has open. Records of a process whose
// start lies before the files read make a workflow of their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LogFile.h"

namespace wqimhost {

// What a record is to the reader, beyond its columns.
enum class RecordKind {
    Plain,
    StartBanner,
    EndBanner,
    Version,  // "Norvane Setup Version: ..."
    ExitCode,  // "Exit Code: N", with its summary block
    Header,   // a line of the environment header a rotation writes
    Loose,    // text before the first record of a file
};

struct WorkflowInfo {
    int number = 0;  // from 1, in the order of their first records
    std::string process;
    bool started = false;  // its start banner was read
    bool ended = false;    // and its end banner
    std::string version;
    std::optional<int64_t> start, end;  // local milliseconds of its first and last record
    std::string startText, endText;     // those times as the log holds them
    std::optional<int32_t> exitCode;    // of its last summary
    std::optional<SummaryBlock> summary;
    int fatalRecords = 0, errorRecords = 0, warningRecords = 0;
    std::size_t records = 0;
    std::optional<std::size_t> firstError;  // the index given with it, at ERROR or FATAL
    // The counts of its last summary block, else of its records.
    int fatalErrors() const { return summary ? summary->fatalErrors : fatalRecords; }
    int errors() const { return summary ? summary->errors : errorRecords; }
    int warnings() const { return summary ? summary->warnings : warningRecords; }
};

struct RecordPlace {
    int workflow = 0;  // 0: none (text before the first record)
    RecordKind kind = RecordKind::Plain;
};

// How far the numbering went: the number of the last workflow begun and
// the workflow each process still has open.
struct WorkflowCount {
    int last = 0;
    std::map<std::string, int> open;  // process -> its workflow's number
};

// Fed the records in the order of the files (oldest copy first).
class WorkflowTracker {
public:
    // index: the caller's name for the record, kept as firstError.
    RecordPlace add(const LogRecord& record, std::size_t index);
    const std::vector<WorkflowInfo>& workflows() const { return workflows_; }

    WorkflowCount count() const;
    // Numbers on from a count, for records that follow those it counted.
    void resume(const WorkflowCount& count);

private:
    WorkflowInfo& open(const std::string& process, bool banner);

    int last_ = 0;
    std::vector<WorkflowInfo> workflows_;
    std::map<std::string, std::size_t> open_;  // process -> its workflow
    std::map<std::string, bool> inHeader_;     // process -> within its header
};

} // namespace wqimhost
