/*
 * Turns the bytes of a log into records and finds the rotated and temporary copies beside it.
 * Bytes pass through TextDecoder to UTF-8 text, through LineSplitter to lines and through
 * RecordReader to records, each keeping what is incomplete for a later call. After an "Exit Code"
 * record RecordReader offers the lines to SummaryLines, a small state machine that reads the
 * summary block. A parsed record is handed out only when the next one begins or flush() is called,
 * as further lines may still belong to it.
 */
#include "LogFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "RecordTime.h"
#include "Text.h"

namespace wqimhost {
namespace fs = std::filesystem;

namespace {

const char* const kSeparator = " | ";

struct LevelName {
    const char* name;
    int level;
};
// Matched exactly, in capitals; parseLevel() raises the case of its text first.
constexpr LevelName kLevels[] = {{"TRACE", 10}, {"DEBUG", 20}, {"INFO", 30}, {"WARN", 40},
                                 {"ERROR", 50}, {"FATAL", 60}, {"NONE", 70}, {"ALL", 0}};

bool levelOfName(const std::string& name, int& level) {
    for (const LevelName& entry : kLevels) {
        if (name == entry.name) {
            level = entry.level;
            return true;
        }
    }
    return false;
}

const std::string kSummaryHeading =
    "-------------------------------------- Summary --------------------------------------";
const std::string kSummaryClosing(85, '-');
const std::string kSummaryContinued = "Summary, continued";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A record line: ten columns, the first a time, the second "[LEVEL]"; the
// message, the last, may hold the separator itself.
bool splitRecord(const std::string& text, LogRecord& record) {
    std::array<std::string, 9> columns;
    std::size_t from = 0;
    for (std::string& column : columns) {
        const std::size_t end = text.find(kSeparator, from);
        if (end == std::string::npos)
            return false;
        column = text.substr(from, end - from);
        // The 3 is the length of kSeparator.
        from = end + 3;
    }
    // The fields are filled only after every check has passed, so a refused line leaves record as
    // it was. The size test keeps out "[]", which holds no name.
    const std::string& level = columns[1];
    if (!recordTime(columns[0]) || level.size() < 3 || level.front() != '[' || level.back() != ']' ||
        !levelOfName(level.substr(1, level.size() - 2), record.level))
        return false;
    record.parsed = true;
    record.time = columns[0];
    record.levelName = level.substr(1, level.size() - 2);
    record.process = columns[2];
    record.source = columns[3];
    record.loggerModule = columns[4];
    record.component = columns[5];
    record.extra = columns[6];
    record.module = columns[7];
    record.thread = columns[8];
    record.message = text.substr(from);
    return true;
}

// " - 1 fatal error(s), 2 error(s), 0 warnings(s) "
bool parseCounts(const std::string& text, SummaryBlock& block) {
    // %n stores how many characters were read and does not count in the result, so 3 means all
    // numbers were found. If the text differs after the third number, consumed stays 0 and the
    // size test refuses it, as it does text that follows. The blank before %n matches any white
    // space, none included.
    const char* format = " - %d fatal error(s), %d error(s), %d warnings(s) %n";
    int consumed = 0;
    return std::sscanf(text.c_str(), format, &block.fatalErrors, &block.errors, &block.warnings, &consumed) == 3 &&
           static_cast<std::size_t>(consumed) == text.size();
}

// Takes one UTF-16 unit at a time; high holds the first half of a pair until the next unit comes,
// and 0 means that none waits. D83D and then DE00 give the one character U+1F600; D83D and then
// 0041 give U+FFFD and "A".
void appendUnit(std::string& out, uint16_t unit, uint16_t& high) {
    if (high) {
        if (unit >= 0xDC00 && unit < 0xE000) {
            const uint16_t pair[2] = {high, unit};
            out += utf16ToUtf8(pair, 2);
            high = 0;
            return;
        }
        appendUtf8(out, 0xFFFD);
        high = 0;
    }
    if (unit >= 0xD800 && unit < 0xDC00)
        high = unit;
    else
        out += utf16ToUtf8(&unit, 1);
}

} // namespace

// The pieces may be cut anywhere, even inside a character: pending_ keeps the bytes that cannot be
// decoded yet and puts them before the next piece.
std::string TextDecoder::feed(const char* bytes, std::size_t count) {
    pending_.append(bytes, count);
    if (encoding_ == Encoding::Unknown) {
        const auto starts = [&](const char* mark, std::size_t length) {
            return pending_.compare(0, length, mark, length) == 0;
        };
        if (pending_.size() < 2 || (pending_.size() == 2 && starts("\xEF\xBB", 2)))
            return std::string();  // the mark may not be complete yet
        if (starts("\xFF\xFE", 2)) {
            encoding_ = Encoding::Utf16Le;
            pending_.erase(0, 2);
        } else if (starts("\xFE\xFF", 2)) {
            encoding_ = Encoding::Utf16Be;
            pending_.erase(0, 2);
        } else if (starts("\xEF\xBB\xBF", 3)) {
            encoding_ = Encoding::Utf8;
            pending_.erase(0, 3);
        } else {
            // No mark: a zero as the second byte is taken for UTF-16 with the low byte first,
            // where an ASCII character such as "2" is stored as 32 00. Anything else is read as
            // UTF-8.
            encoding_ = pending_[1] == '\0' ? Encoding::Utf16Le : Encoding::Utf8;
        }
    }
    std::string out;
    if (encoding_ == Encoding::Utf8) {
        // Up to the last complete sequence.
        std::size_t end = pending_.size();
        // Counts the continuation bytes at the end and then looks at the byte before them. If the
        // text ends in E2 82, back is 1 while E2 needs 2, so both bytes wait for the next piece.
        // Once AC has followed, back is 2 and nothing is held back.
        std::size_t back = 0;
        while (back < 3 && back < end && (static_cast<unsigned char>(pending_[end - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < end) {
            const unsigned char lead = static_cast<unsigned char>(pending_[end - 1 - back]);
            const std::size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            if (need > back)
                end -= back + 1;
        }
        out = toUtf8(fromUtf8(pending_.substr(0, end)));
        pending_.erase(0, end);
        return out;
    }
    const bool little = encoding_ == Encoding::Utf16Le;
    std::size_t i = 0;
    uint16_t high = 0;
    std::size_t keep = 0;  // a high surrogate waiting for its pair
    for (; i + 1 < pending_.size(); i += 2) {
        const uint16_t a = static_cast<unsigned char>(pending_[i]);
        const uint16_t b = static_cast<unsigned char>(pending_[i + 1]);
        const uint16_t unit = little ? static_cast<uint16_t>(a | (b << 8)) : static_cast<uint16_t>((a << 8) | b);
        appendUnit(out, unit, high);
        keep = high ? 2 : 0;
    }
    // What stays is an odd last byte and a first half without its pair. After 5 bytes with no half
    // waiting, i is 4 and one byte stays. After 3D D8 alone, i is 2 and keep is 2, so both bytes
    // stay and are read again with the next piece; that is why high can start at 0 in each call.
    pending_.erase(0, i - keep);
    return out;
}

std::string TextDecoder::finish() {
    if (encoding_ == Encoding::Unknown) {
        encoding_ = Encoding::Utf8;  // too short to carry a mark
        return feed("", 0) + finish();
    }
    std::string out;
    // What is left is an incomplete character, and a single U+FFFD stands for all its bytes.
    if (!pending_.empty())
        appendUtf8(out, 0xFFFD);
    pending_.clear();
    return out;
}

std::string decodeText(const std::string& bytes) {
    TextDecoder decoder;
    std::string text = decoder.feed(bytes.data(), bytes.size());
    return text + decoder.finish();
}

// A line is handed out only when its line break has come: "a\r\nb" gives "a" and keeps "b". A
// piece that ends between \r and \n is no special case, as the \r waits in partial_ until the \n
// arrives.
void LineSplitter::feed(const std::string& text, std::vector<std::string>& lines) {
    partial_ += text;
    std::size_t from = 0;
    for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1) {
        std::size_t stop = end;
        if (stop > from && partial_[stop - 1] == '\r')
            --stop;
        lines.push_back(partial_.substr(from, stop - from));
    }
    partial_.erase(0, from);
}

// Hands out a last line that has no break. When the text ended with a break, partial_ is empty and
// no extra line is added.
void LineSplitter::finish(std::vector<std::string>& lines) {
    if (!partial_.empty()) {
        if (partial_.back() == '\r')
            partial_.pop_back();
        lines.push_back(partial_);
    }
    partial_.clear();
}

// The order of the tests matters. A line goes first to the open block, then counts as a block
// continued in another record, as a new record, as more of the open record, and last as text on
// its own. Only a new record or text on its own puts anything into done.
void RecordReader::line(const std::string& text, std::vector<LogRecord>& done) {
    ++lineNumber_;
    if (open_ && block_.expecting() && block_.line(text)) {
        current_.message += "\n" + text;
        current_.text += "\n" + text;
        ++current_.lines;
        return;
    }
    LogRecord record;
    const bool isRecord = splitRecord(text, record);
    // A long block goes on in further records of the thread that wrote it.
    if (isRecord && open_ && block_.inEntries() && record.message == kSummaryContinued &&
        record.process == current_.process && record.thread == current_.thread) {
        // The head of the continuing record goes into the text and the line count but not into the
        // message, so the block's entries read on without a gap.
        current_.text += "\n" + text;
        ++current_.lines;
        return;
    }
    endBlock();  // a block cut short ends where a line does not fit it
    if (isRecord) {
        flush(done);
        current_ = record;
        current_.line = lineNumber_;
        current_.lines = 1;
        current_.text = text;
        open_ = true;
        int code = 0;
        // Only a message that begins with these words and a number starts the wait for a summary
        // block; the number itself is not used.
        if (std::sscanf(record.message.c_str(), "Exit Code: %d", &code) == 1)
            block_.start();
        return;
    }
    if (open_ && current_.parsed) {
        // One leading tab is taken as the mark of a continued line: "\tat x" adds "at x" to the
        // message, while the text keeps the line as it was written.
        current_.message += "\n" + (text.empty() || text[0] != '\t' ? text : text.substr(1));
        current_.text += "\n" + text;
        ++current_.lines;
        return;
    }
    // Text before the first record stands on its own.
    flush(done);
    LogRecord loose;
    loose.line = lineNumber_;
    loose.lines = 1;
    loose.text = text;
    loose.message = text;
    // Handed out at once and not kept open, so each further line before the first record becomes
    // an entry of its own, with parsed left unset.
    done.push_back(loose);
}

// The block's lines, in this order: the heading, the counts, an empty line,
// the entries (a counted line and the tab-led lines that continue it), the
// closing line and the empty line of the record's own line end.
bool SummaryLines::line(const std::string& text) {
    // False gives the line back: RecordReader::line() then ends the block and tries the line as a
    // record or as more of the message.
    switch (state_) {
    case State::kHeading:
        if (text != kSummaryHeading)
            return false;
        // From the heading on there is a block, so one that breaks off later still gives the
        // record a summary of what was read.
        block_ = SummaryBlock();
        state_ = State::kCounts;
        return true;
    case State::kCounts:
        if (!parseCounts(text, *block_))
            return false;
        state_ = State::kGap;
        return true;
    case State::kGap:
        if (!text.empty())
            return false;
        state_ = State::kEntries;
        return true;
    case State::kEntries: {
        std::vector<SummaryEntry>& entries = block_->entries;
        if (text == kSummaryClosing) {
            state_ = State::kEnd;
            return true;
        }
        if (!text.empty() && text[0] == '\t' && !entries.empty()) {
            entries.back().message += "\n" + text.substr(1);
            return true;
        }
        // "ERROR: disk full" becomes an entry with level "ERROR" and message "disk full"; a line
        // with no such prefix ends the block.
        for (const char* level : {"FATAL", "ERROR", "WARN"}) {
            const std::string prefix = std::string(level) + ": ";
            if (startsWith(text, prefix.c_str())) {
                entries.push_back({level, text.substr(prefix.size())});
                return true;
            }
        }
        return false;
    }
    case State::kEnd:
        // The block is over after this line in either case. An empty line still belongs to it;
        // another one is given back and read anew.
        state_ = State::kNone;
        return text.empty();
    default: return false;
    }
}

// Moves what the block has gathered into the open record and starts afresh, so that no later line
// reaches an old block. It must run while current_ is still the record the block belongs to, which
// is why flush() calls it before handing the record out.
void RecordReader::endBlock() {
    if (block_.block())
        current_.summary = block_.block();
    block_ = SummaryLines();
}

void RecordReader::flush(std::vector<LogRecord>& done) {
    endBlock();
    if (open_)
        done.push_back(current_);
    open_ = false;
    current_ = LogRecord();
}

// Takes a name in any case or a plain number: "warn" gives 40 and "35" gives 35. The limit of six
// digits keeps stoi within an int, and a refused text leaves level unchanged.
bool parseLevel(const std::string& text, int& level) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (levelOfName(upper, level))
        return true;
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    level = std::stoi(text);
    return true;
}

namespace {

// "<stem> Y-M-D h-m-s<extension>", or with " (n)" after the time for a
// further copy of the same second: the stamp's six numbers and n (1 for
// the first copy), or false.
bool copyStamp(const std::string& name, const std::string& stem, const std::string& extension,
               std::array<int, 7>& stamp) {
    const std::string prefix = stem + " ";
    // The <= makes sure that at least one character lies between prefix and extension, which
    // body.back() below needs.
    if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    std::string body = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    stamp[6] = 1;
    // For the log "host.log", the name "host 2024-1-9 14-03-09 (2).log" gives 2024, 1, 9, 14, 3, 9
    // and 2. The first copy carries no number, so "(1)" is refused, and so is a number with a
    // leading zero.
    const std::size_t open = body.rfind(" (");
    if (open != std::string::npos && body.back() == ')') {
        const std::string number = body.substr(open + 2, body.size() - open - 3);
        if (number.empty() || number.size() > 4 || number[0] == '0' ||
            number.find_first_not_of("0123456789") != std::string::npos || std::stoi(number) < 2)
            return false;
        stamp[6] = std::stoi(number);
        body.resize(open);
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        // The first number has nothing before it, the fourth follows the blank between date and
        // time, and the others follow a dash. A number takes five digits at most, so stoi cannot
        // overflow; a sixth digit fails the next separator or the test of the end.
        const char expected = i == 0 ? 0 : i == 3 ? ' ' : '-';
        if (expected) {
            if (at >= body.size() || body[at] != expected)
                return false;
            ++at;
        }
        const std::size_t start = at;
        while (at < body.size() && body[at] >= '0' && body[at] <= '9' && at - start < 5)
            ++at;
        if (at == start)
            return false;
        stamp[i] = std::stoi(body.substr(start, at - start));
    }
    return at == body.size();
}

} // namespace

std::vector<fs::path> rotatedCopies(const fs::path& live) {
    const fs::path folder = live.parent_path().empty() ? fs::path(".") : live.parent_path();
    const std::string stem = live.stem().u8string();
    const std::string extension = live.extension().u8string();
    std::vector<std::pair<std::array<int, 7>, fs::path>> copies;
    std::error_code error;
    // A folder that cannot be read ends the loop without an exception, so the list is then empty
    // or holds what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::array<int, 7> stamp{};
        if (it->is_regular_file(error) && copyStamp(it->path().filename().u8string(), stem, extension, stamp))
            copies.emplace_back(stamp, it->path());
    }
    // By time and number, not by name: "2024-1-10" is later than "2024-1-9",
    // and "... 14-03-09 (10)" than "... 14-03-09 (9)".
    std::sort(copies.begin(), copies.end());
    std::vector<fs::path> paths;
    for (const auto& copy : copies)
        paths.push_back(copy.second);
    return paths;
}

// Lowest number first. For "host.log", the name "host.log.rotation.tmp" counts as 1 and
// "host.log.rotation.2.tmp" as 2, while "1.tmp" and "02.tmp" in the same place are passed over.
// Links are left out.
std::vector<fs::path> temporaryCopies(const fs::path& live) {
    const fs::path folder = live.parent_path().empty() ? fs::path(".") : live.parent_path();
    const std::string head = live.filename().u8string() + ".rotation.";
    std::vector<std::pair<unsigned long, fs::path>> copies;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().u8string();
        if (name.compare(0, head.size(), head) != 0 || !it->is_regular_file(error) || it->is_symlink(error))
            continue;
        const std::string middle = name.substr(head.size());
        unsigned long number = 0;
        if (middle == "tmp") {
            number = 1;
        } else if (middle.size() > 4 && middle.compare(middle.size() - 4, 4, ".tmp") == 0) {
            const std::string digits = middle.substr(0, middle.size() - 4);
            // Nine digits fit an unsigned long even where it has 32 bits. There is at least one
            // digit to look at, as middle is longer than ".tmp".
            if (digits.size() > 9 || digits[0] == '0' ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            number = std::stoul(digits);
            if (number < 2)
                continue;
        } else {
            continue;
        }
        copies.emplace_back(number, it->path());
    }
    std::sort(copies.begin(), copies.end());
    std::vector<fs::path> paths;
    for (const auto& copy : copies)
        paths.push_back(copy.second);
    return paths;
}

std::vector<fs::path> rotatedCopyFiles(const fs::path& live) {
    std::vector<fs::path> files;
    std::error_code error;
    // rotatedCopies() follows a link when it tests for a regular file, so its list can hold links
    // to files; they are dropped here.
    for (const fs::path& copy : rotatedCopies(live))
        if (!fs::is_symlink(copy, error))
            files.push_back(copy);
    return files;
}

bool readFile(const fs::path& path, std::string& bytes) {
    // Opened as binary, so that line ends and encoding marks reach the decoder unchanged. If the
    // file cannot be opened, bytes keeps what it held.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace wqimhost
