/*
 * Assigns log records to numbered workflows and gathers the facts of each workflow as its records
 * pass. The tracker's add first classifies a record by its message, then finds or opens the
 * workflow of the record's process, and last updates times, exit code and counts. Separate
 * processes keep separate state, so their records may be interleaved, but one process's records
 * must arrive in log order. The count and resume methods carry the numbering and the open
 * workflows over to another tracker.
 */
#include "Workflows.h"

#include <cstdlib>

#include "RecordTime.h"

namespace wqimhost {
namespace {

const char kStartBanner[] = "************************* START Norvane Setup *************************";
const char kEndBanner[] = "*************************  END Norvane Setup  *************************";
const char kVersionPrefix[] = "Norvane Setup Version: ";
// The same line opens and closes a header, which is why add toggles on it.
const std::string kHeaderRule(78, '*');
const char* const kHeaderLabels[] = {"Bit: ",       "NSS Version: ", "OS Build Version: ",
                                     "OS Locale: ", "OS Name: ",     "OS Version: "};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The library's own records, as the context writes them.
bool fromContext(const LogRecord& record) {
    return record.module == "WQIM" && record.component == "ApplicationContext";
}

bool headerLabel(const std::string& message) {
    for (const char* label : kHeaderLabels)
        if (startsWith(message, label))
            return true;
    return false;
}

} // namespace

WorkflowInfo& WorkflowTracker::open(const std::string& process, bool banner) {
    WorkflowInfo workflow;
    workflow.number = ++last_;
    workflow.process = process;
    workflow.started = banner;
    workflows_.push_back(workflow);
    // Kept as an index because push_back may move the elements; the returned reference holds only
    // until the next workflow is opened. A workflow the process still had open is displaced here
    // and stays in the list with ended false.
    open_[process] = workflows_.size() - 1;
    return workflows_.back();
}

WorkflowCount WorkflowTracker::count() const {
    WorkflowCount count;
    count.last = last_;
    for (const auto& [process, index] : open_)
        count.open[process] = workflows_[index].number;
    return count;
}

void WorkflowTracker::resume(const WorkflowCount& count) {
    last_ = count.last;
    for (const auto& [process, number] : count.open) {
        WorkflowInfo workflow;
        // The carried-over workflow keeps its number but begins with no records, times or counts;
        // those cover what is added from here on.
        workflow.number = number;
        workflow.process = process;
        workflow.started = true;
        workflows_.push_back(workflow);
        open_[process] = workflows_.size() - 1;
    }
}

RecordPlace WorkflowTracker::add(const LogRecord& record, std::size_t index) {
    RecordPlace place;
    // Such text has no process to go by, so it leaves the header state and the workflows untouched
    // and gets workflow 0.
    if (!record.parsed) {
        place.kind = RecordKind::Loose;
        return place;
    }
    const std::string& message = record.message;
    bool& inHeader = inHeader_[record.process];
    if (message == kHeaderRule) {
        place.kind = RecordKind::Header;
        inHeader = !inHeader;
    } else if (inHeader && headerLabel(message)) {
        place.kind = RecordKind::Header;
    } else {
        // Any other record ends the header, so one whose closing rule is missing does not swallow
        // later records.
        inHeader = false;
        if (fromContext(record) && message == kStartBanner)
            place.kind = RecordKind::StartBanner;
        else if (fromContext(record) && message == kEndBanner)
            place.kind = RecordKind::EndBanner;
        else if (fromContext(record) && startsWith(message, kVersionPrefix))
            place.kind = RecordKind::Version;
        else if (fromContext(record) && record.summary && startsWith(message, "Exit Code: "))
            place.kind = RecordKind::ExitCode;
    }

    const auto found = open_.find(record.process);
    // A start banner opens a new workflow even if the process has one open; another record does so
    // only when there is none.
    WorkflowInfo& workflow = place.kind == RecordKind::StartBanner || found == open_.end()
                                 ? open(record.process, place.kind == RecordKind::StartBanner)
                                 : workflows_[found->second];
    place.workflow = workflow.number;
    ++workflow.records;
    // A record whose time cannot be read still counts, but moves neither start nor end.
    if (const std::optional<int64_t> time = recordTime(record.time)) {
        if (!workflow.start) {
            workflow.start = time;
            workflow.startText = record.time;
        }
        workflow.end = time;
        workflow.endText = record.time;
    }
    switch (place.kind) {
    case RecordKind::EndBanner:
        workflow.ended = true;
        // The end banner itself has been counted by now. The reference points into workflows_, so
        // it outlives this erase; a later record of the process without a banner opens a new
        // workflow.
        open_.erase(record.process);
        break;
    case RecordKind::Version: workflow.version = message.substr(sizeof kVersionPrefix - 1); break;
    case RecordKind::ExitCode:
        // 11 is the length of "Exit Code: ". A later summary replaces an earlier one.
        workflow.exitCode = static_cast<int32_t>(std::strtol(message.c_str() + 11, nullptr, 10));
        workflow.summary = record.summary;
        break;
    default: break;
    }
    if ((record.level == 50 || record.level == 60) && !workflow.firstError)
        workflow.firstError = index;
    if (record.level == 60)
        ++workflow.fatalRecords;
    else if (record.level == 50)
        ++workflow.errorRecords;
    else if (record.level == 40)
        ++workflow.warningRecords;
    return place;
}

} // namespace wqimhost
