// Reading the library's log files: UTF-16LE with a byte-order mark and CRLF
// line ends, one record per line (columns separated by " | "), a record's
// message possibly running over further lines, each starting with a tab,
// summary blocks after the "Exit Code" records; rotated copies named
// "<stem> <year>-<month>-<day> <hh>-<mm>-<ss><extension>" beside the live file,
// a further copy of the same second with " (2)", " (3)" ... after the time.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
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

// A line repeated in a summary block: "WARN: disk 3".
struct SummaryEntry {
    std::string level;    // FATAL, ERROR or WARN
    std::string message;  // its further lines joined with "\n", each without its tab
};

// The block that follows an "Exit Code: N" record: the counts and the
// counted lines.
struct SummaryBlock {
    int fatalErrors = 0, errors = 0, warnings = 0;
    std::vector<SummaryEntry> entries;
};

// The lines of a summary block that follow its "Exit Code: N" line: the
// heading, the counts, an empty line, the entries, the closing line.
class SummaryLines {
public:
    void start() { state_ = State::kHeading; }
    // Whether the next line may still be one of the block's.
    bool expecting() const { return state_ != State::kNone; }
    // Among its entries, where a further record may continue it.
    bool inEntries() const { return state_ == State::kEntries; }
    // False when the line is none of the block's: the block ends before it.
    bool line(const std::string& text);
    // Once its heading was read.
    const std::optional<SummaryBlock>& block() const { return block_; }

private:
    enum class State { kNone, kHeading, kCounts, kGap, kEntries, kEnd };
    State state_ = State::kNone;
    std::optional<SummaryBlock> block_;
};

// The columns carry the names the README gives them.
struct LogRecord {
    std::size_t line = 0;  // first line's number in its file, from 1
    std::size_t lines = 0; // how many lines of the file it spans
    bool parsed = false;   // false: a line that is no record (text before the first)
    std::string time, levelName, process, source, loggerModule, component, extra, module, thread;
    // Further lines joined with "\n"; the library starts each line of a
    // caller's message after the first with a tab, which is taken off here.
    std::string message;
    std::string text;      // the record's lines as they stand, joined with "\n"
    int level = 0;         // 10 TRACE ... 60 FATAL, 70 NONE; 0 for ALL or unknown
    std::optional<SummaryBlock> summary;
};

// Lines in, records out: a record is complete when the next one starts or
// when flushed. A record is a line in the record layout with a valid time,
// outside a summary block; the lines of a block are entries of that block,
// never records, whatever text they repeat.
class RecordReader {
public:
    void line(const std::string& text, std::vector<LogRecord>& done);
    void flush(std::vector<LogRecord>& done);

private:
    void endBlock();

    std::size_t lineNumber_ = 0;
    bool open_ = false;
    LogRecord current_;
    SummaryLines block_;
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

// The rotated copies of a live log, oldest first; a link named as a copy
// among them (collect tells it and leaves it out).
std::vector<std::filesystem::path> rotatedCopies(const std::filesystem::path& live);
// The same without the links: the library never makes one, and a reader
// that follows it would show the file another named.
std::vector<std::filesystem::path> rotatedCopyFiles(const std::filesystem::path& live);
// The temporary copies a rotation that copies writes beside the live log
// until they take their copy names ("Install.log.rotation.tmp", then
// "Install.log.rotation.2.tmp" and on where that name was taken), files
// only, never through a link: the first name first, then by number.
std::vector<std::filesystem::path> temporaryCopies(const std::filesystem::path& live);

bool readFile(const std::filesystem::path& path, std::string& bytes);

} // namespace wqimhost
