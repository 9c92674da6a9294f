// The report of a log: one HTML file that needs nothing but itself. Its
// records are written as they are read, as data the page's script shows
// in pages; the workflows and the records per minute follow them.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "LogFile.h"
#include "Workflows.h"

namespace wqimhost {

class HtmlReport {
public:
    // files: the names of the files read, by their index.
    HtmlReport(std::ostream& out, std::vector<std::string> files);
    void record(const LogRecord& record, std::size_t file, const RecordPlace& place);
    void finish(const std::vector<WorkflowInfo>& workflows);
    std::size_t records() const { return records_; }

private:
    int text(const std::string& value);

    std::ostream& out_;
    std::vector<std::string> files_;
    std::size_t records_ = 0;
    std::unordered_map<std::string, int> indexOf_;
    std::vector<const std::string*> strings_;
    std::map<int64_t, std::array<int, 6>> minutes_;
};

// The report of the files of a log (oldest first) into out; the file that
// could not be read, if any.
struct ReportCounts {
    std::size_t workflows = 0, records = 0;
};
bool writeReport(const std::vector<std::filesystem::path>& files, std::ostream& out, ReportCounts& counts,
                 std::filesystem::path& unreadable);

} // namespace wqimhost
