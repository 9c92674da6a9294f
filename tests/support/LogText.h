// A UTF-16LE log file as its readers see it: the mark, then lines split at
// "\r\n". A last line without its line end is kept and flagged.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace wqim::test {

struct LogText {
    bool marked = false;             // begins with FF FE
    std::vector<std::string> lines;  // UTF-8, without line ends
    bool cutAtEnd = false;           // the file ends inside a line
};

LogText readLogText(const std::filesystem::path& path);

// The message of a record line (the text after the tenth column's bar), or
// an empty string when the line is not one well-formed record: a time stamp,
// one level column and the columns in between.
std::string recordMessage(const std::string& line);

} // namespace wqim::test
