// A log as files: the live file and its rotated copies, read record by
// record in pieces, so that a log of any size takes little memory.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LogFile.h"

namespace wqimhost {

// Its rotated copies (oldest first) when asked, then the live file, each
// as far as it exists.
std::vector<std::filesystem::path> logFiles(const std::filesystem::path& live, bool withCopies);

// Bytes in, records out.
class RecordStream {
public:
    void feed(const std::string& bytes, std::vector<LogRecord>& records);
    void finish(std::vector<LogRecord>& records);
    RecordReader& reader() { return reader_; }

private:
    TextDecoder decoder_;
    LineSplitter splitter_;
    RecordReader reader_;
};

// Every record of a file, in order; false when it cannot be read (what was
// read is handed on).
bool readRecords(const std::filesystem::path& file, const std::function<void(LogRecord&)>& each);

} // namespace wqimhost
