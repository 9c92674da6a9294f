// Reading the library's log files: UTF-16LE with a byte-order mark and CRLF
// line ends, one record per line (columns separated by " | "), a record's
// message possibly running over further lines; rotated copies named
// "<stem> <year>-<month>-<day> <hh>-<mm>-<ss><extension>" beside the live file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wqimhost {

// Bytes to UTF-8 text, fed piece by piece. The encoding comes from the
// byte-order mark (UTF-16LE, UTF-16BE, UTF-8); without one, text whose
// second byte is 0 is UTF-16LE, anything else UTF-8. Ill-formed input
// becomes U+FFFD.
class TextDecoder {
public:
    std::string feed(const char* bytes, std::size_t count);
    std::string finish();  // what a partial character left behind

private:
    enum class Encoding { Unknown, Utf16Le, Utf16Be, Utf8 };
    Encoding encoding_ = Encoding::Unknown;
    std::string pending_;  // bytes not yet decoded
};

std::string decodeText(const std::string& bytes);

struct LogRecord {
    std::size_t line = 0;  // first line's number in its file, from 1
    bool parsed = false;   // false: a line that is no record (text before the first)
    std::string time, levelName, process, source, module, component, tag1, tag2, thread;
    std::string message;   // further lines joined with "\n"
    std::string text;      // the record's lines as they stand, joined with "\n"
    int level = 0;         // 10 TRACE ... 60 FATAL, 70 NONE; 0 for ALL or unknown
};

// Lines in, records out: a record is complete when the next one starts or
// when flushed.
class RecordReader {
public:
    void line(const std::string& text, std::vector<LogRecord>& done);
    void flush(std::vector<LogRecord>& done);

private:
    std::size_t lineNumber_ = 0;
    bool open_ = false;
    LogRecord current_;
};

// Splits decoded text into lines (LF or CRLF), keeping an unfinished last
// line for the next piece.
class LineSplitter {
public:
    void feed(const std::string& text, std::vector<std::string>& lines);
    void finish(std::vector<std::string>& lines);

private:
    std::string partial_;
};

// A level name or number; false when it is neither.
bool parseLevel(const std::string& text, int& level);

// The rotated copies of a live log, oldest first.
std::vector<std::filesystem::path> rotatedCopies(const std::filesystem::path& live);

bool readFile(const std::filesystem::path& path, std::string& bytes);

} // namespace wqimhost
