/*
 * Writes a log as a single HTML page that carries its own style, script and data. The constructor
 * writes the page up to the opening of a JSON array, record appends one element to it per log
 * record, and finish closes it and adds a second JSON block with the tables gathered on the way.
 * So the calls must come in that order, with finish once at the end. Records go straight to the
 * stream, while the distinct strings and the counts per minute stay in memory until finish. The
 * function writeReport drives this over a list of files, with one tracker for the workflows.
 */
#include "HtmlReport.h"

#include "Json.h"
#include "LogFiles.h"
#include "RecordTime.h"
#include "ReportPage.h"
#include "Sha256.h"
#include "System.h"

namespace wqimhost {
namespace {

// A source expression for the Content-Security-Policy. The browser hashes the exact text between
// the tags, so the page must hold that text with nothing added, not even a line end.
std::string hashOf(const char* text) {
    const std::array<uint8_t, 32> digest = sha256(text);
    return "'sha256-" + base64(digest.data(), digest.size()) + "'";
}

std::string number(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// The numbers go into the page's data, so they are spelled out here and do not shift when the
// enumerators are reordered.
int kindNumber(RecordKind kind) {
    switch (kind) {
    case RecordKind::Plain: return 0;
    case RecordKind::StartBanner: return 1;
    case RecordKind::EndBanner: return 2;
    case RecordKind::Version: return 3;
    case RecordKind::ExitCode: return 4;
    case RecordKind::Header: return 5;
    case RecordKind::Loose: return 6;
    }
    return 0;
}

} // namespace

HtmlReport::HtmlReport(std::ostream& out, std::vector<std::string> files) : out_(out), files_(std::move(files)) {
    // The policy admits just the one script and the one style whose hashes it names, and forbids
    // loading from elsewhere. The JSON blocks need no hash, as a browser does not run a script
    // element of that type. The array opened at the end stays open for record.
    out_ << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
         << hashOf(kReportScript) << "; style-src " << hashOf(kReportStyle)
         << "; img-src 'none'; connect-src 'none'; base-uri 'none'; form-action 'none'\">\n"
         << "<meta name=\"referrer\" content=\"no-referrer\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>Install.log report</title>\n<style>" << kReportStyle << "</style>\n<script>" << kReportScript
         << "</script>\n</head>\n<body>\n"
         << "<h1>Install.log report</h1>\n<p class=\"files\" id=\"files\"></p>\n"
         << "<h2>Workflows</h2>\n<table id=\"timeline\"><thead><tr><th>#</th><th>process</th><th>version</th>"
            "<th>start</th><th>end</th><th class=\"number\">duration</th><th class=\"number\">exit code</th>"
            "<th class=\"number\">fatal</th><th class=\"number\">errors</th><th class=\"number\">warnings</th>"
            "<th class=\"number\">records</th><th></th><th>when</th></tr></thead><tbody id=\"timeline-body\">"
            "</tbody></table>\n"
         << "<h2>Records per minute</h2>\n<canvas id=\"chart\" width=\"1000\" height=\"160\"></canvas>\n"
         << "<p id=\"legend\"></p><p id=\"chart-range\"></p>\n"
         << "<h2>Records</h2>\n<div class=\"filters\"><span id=\"levels\"></span>"
            "<label>workflow <select id=\"workflow\"></select></label>"
            "<label>process <select id=\"process\"></select></label>"
            "<label>module <select id=\"module\"></select></label>"
            "<label>component <select id=\"component\"></select></label>"
            "<label>text <input id=\"q\" type=\"search\" placeholder=\"in the messages\"></label></div>\n"
         << "<div class=\"pager\"><button id=\"prev\" type=\"button\">previous</button><span id=\"count\"></span>"
            "<button id=\"next\" type=\"button\">next</button></div>\n<div id=\"records\"></div>\n"
         << "<script type=\"application/json\" id=\"records-data\">[";
}

// Gives a string a number on first sight and the same number afterwards, so that a name repeated
// over many records is written out once, in finish.
int HtmlReport::text(const std::string& value) {
    const auto found = indexOf_.find(value);
    if (found != indexOf_.end())
        return found->second;
    const int index = static_cast<int>(strings_.size());
    const auto inserted = indexOf_.emplace(value, index).first;
    // Points at the key held in indexOf_ instead of copying it, so entries must stay there until
    // finish has read them. The push must go with the insertion, as the index is the position in
    // strings_.
    strings_.push_back(&inserted->first);
    return index;
}

void HtmlReport::record(const LogRecord& record, std::size_t file, const RecordPlace& place) {
    const std::optional<int64_t> time = recordTime(record.time);
    // Eleven columns whose order is the format of the data. Process, thread, module and component
    // are indexes into the strings table; the message is written in full. The separator goes
    // before an element, as the last one is not known in advance.
    out_ << (records_ ? ",\n[" : "\n[") << number(time) << ',' << record.level << ',' << text(record.process) << ','
         << text(record.thread) << ',' << text(record.module) << ',' << text(record.component) << ','
         << scriptJson(record.message) << ',' << place.workflow << ',' << kindNumber(place.kind) << ',' << file
         << ',' << record.line;
    // A twelfth column, present only for a record with a summary: three counts, then pairs of
    // level and message.
    if (record.summary) {
        const SummaryBlock& block = *record.summary;
        out_ << ",[" << block.fatalErrors << ',' << block.errors << ',' << block.warnings << ",[";
        for (std::size_t i = 0; i < block.entries.size(); ++i)
            out_ << (i ? "," : "") << '[' << scriptJson(block.entries[i].level) << ','
                 << scriptJson(block.entries[i].message) << ']';
        out_ << "]]";
    }
    out_ << ']';
    ++records_;
    if (time) {
        // Levels 10, 20 and so on to 60 take slots 0 to 5; another level, such as 35, is left out
        // of the chart's counts though its record is written.
        const int slot = record.level >= 10 && record.level <= 60 && record.level % 10 == 0 ? record.level / 10 - 1 : -1;
        if (slot >= 0) {
            // Rounds down on both sides of 1970: 59999 is minute 0, 60000 is minute 1 and -1 is
            // minute -1. Truncation would put -1 into minute 0 as well.
            const int64_t minute = *time >= 0 ? *time / 60000 : -((-*time + 59999) / 60000);
            ++minutes_[minute][static_cast<std::size_t>(slot)];
        }
    }
}

void HtmlReport::finish(const std::vector<WorkflowInfo>& workflows) {
    out_ << "\n]</script>\n<script type=\"application/json\" id=\"meta\">{\"files\":[";
    for (std::size_t i = 0; i < files_.size(); ++i)
        out_ << (i ? "," : "") << scriptJson(files_[i]);
    out_ << "],\n\"strings\":[";
    // The position in this array is the number that record wrote, so the order must not change.
    for (std::size_t i = 0; i < strings_.size(); ++i)
        out_ << (i ? "," : "") << scriptJson(*strings_[i]);
    out_ << "],\n\"workflows\":[";
    for (std::size_t i = 0; i < workflows.size(); ++i) {
        const WorkflowInfo& w = workflows[i];
        out_ << (i ? ",\n" : "\n") << "{\"number\":" << w.number << ",\"process\":" << scriptJson(w.process)
             << ",\"version\":" << scriptJson(w.version) << ",\"started\":" << (w.started ? "true" : "false")
             << ",\"ended\":" << (w.ended ? "true" : "false") << ",\"start\":" << number(w.start)
             << ",\"end\":" << number(w.end) << ",\"exitCode\":"
             << (w.exitCode ? std::to_string(*w.exitCode) : std::string("null")) << ",\"fatalErrors\":"
             << w.fatalErrors() << ",\"errors\":" << w.errors() << ",\"warnings\":" << w.warnings()
             << ",\"records\":" << w.records << ",\"firstError\":"
             << (w.firstError ? std::to_string(*w.firstError) : std::string("null")) << '}';
    }
    out_ << "],\n\"minutes\":[";
    bool first = true;
    // A minute without counted records has no entry here, so gaps between the minutes are
    // possible.
    for (const auto& [minute, counts] : minutes_) {
        out_ << (first ? "\n[" : ",\n[") << minute;
        for (const int count : counts)
            out_ << ',' << count;
        out_ << ']';
        first = false;
    }
    out_ << "]}</script>\n</body></html>\n";
}

bool writeReport(const std::vector<fs::path>& files, std::ostream& out, ReportCounts& counts, fs::path& unreadable) {
    std::vector<std::string> names;
    for (const fs::path& path : files)
        names.push_back(pathText(path));
    // The constructor already writes to out, so the page has begun before the first file is
    // opened.
    HtmlReport report(out, names);
    // One tracker for the whole list, so a workflow that runs on from one file into the next stays
    // one workflow. The files must therefore come oldest first.
    WorkflowTracker tracker;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool read = readRecords(files[i], [&](LogRecord& record) {
            // The index handed to the tracker is the number of records written so far, which is
            // this record's position in the JSON array; firstError thus leads to an element of it.
            report.record(record, i, tracker.add(record, report.records()));
        });
        if (!read) {
            // Leaves with the page unfinished in out and the counts unset, so a caller has to
            // discard the output on false.
            unreadable = files[i];
            return false;
        }
    }
    // Has to wait for the last file, since workflows and strings are complete only then.
    report.finish(tracker.workflows());
    counts.workflows = tracker.workflows().size();
    counts.records = report.records();
    return true;
}

} // namespace wqimhost
