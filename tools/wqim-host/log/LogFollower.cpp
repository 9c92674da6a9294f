#include "LogFollower.h"

#include <algorithm>
#include <system_error>

#include "RecordTime.h"
#include "System.h"

namespace wqimhost {
namespace {

// A first line longer than this is known by this much of it: its time,
// process and thread come first.
constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kPiece = 4 << 20;

enum class Encoding { Utf16Le, Utf16Be, Utf8 };

// As the decoder tells it: the mark, else text whose second byte is 0 is
// UTF-16LE.
Encoding encodingOf(const std::string& start) {
    if (start.compare(0, 2, "\xFF\xFE") == 0)
        return Encoding::Utf16Le;
    if (start.compare(0, 2, "\xFE\xFF") == 0)
        return Encoding::Utf16Be;
    if (start.compare(0, 3, "\xEF\xBB\xBF") != 0 && start.size() >= 2 && start[1] == '\0')
        return Encoding::Utf16Le;
    return Encoding::Utf8;
}

std::string markOf(const std::string& start) {
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        const std::string text(mark);
        if (start.compare(0, text.size(), text) == 0)
            return text;
    }
    return std::string();
}

// The end (one past) of the last line end in bytes that start at a file's
// offset, or 0 when there is none; from the first when first.
std::size_t lineEnd(const std::string& bytes, std::uint64_t offset, Encoding encoding, bool first) {
    if (encoding == Encoding::Utf8) {
        const std::size_t at = first ? bytes.find('\n') : bytes.rfind('\n');
        return at == std::string::npos ? 0 : at + 1;
    }
    // A code unit starts at an even offset of the file.
    const std::size_t parity = offset % 2;
    const char low = encoding == Encoding::Utf16Le ? '\n' : '\0';
    const char high = encoding == Encoding::Utf16Le ? '\0' : '\n';
    const std::size_t units = bytes.size() > parity ? (bytes.size() - parity) / 2 : 0;
    for (std::size_t n = 0; n < units; ++n) {
        const std::size_t i = parity + 2 * (first ? n : units - 1 - n);
        if (bytes[i] == low && bytes[i + 1] == high)
            return i + 2;
    }
    return 0;
}

// The ends (one past) of every line end in bytes[0, end), which start at
// a file's offset.
std::vector<std::size_t> lineEnds(const std::string& bytes, std::size_t end, std::uint64_t offset, Encoding encoding) {
    std::vector<std::size_t> ends;
    if (encoding == Encoding::Utf8) {
        for (std::size_t i = 0; i < end; ++i)
            if (bytes[i] == '\n')
                ends.push_back(i + 1);
        return ends;
    }
    const char low = encoding == Encoding::Utf16Le ? '\n' : '\0';
    const char high = encoding == Encoding::Utf16Le ? '\0' : '\n';
    for (std::size_t i = offset % 2; i + 1 < end; i += 2)
        if (bytes[i] == low && bytes[i + 1] == high)
            ends.push_back(i + 2);
    return ends;
}

std::string headOf(const fs::path& file, bool& readable) {
    std::string bytes;
    readable = readFileRange(file, 0, kHeadBytes, bytes);
    return readable ? logHead(bytes) : std::string();
}

// The time of a generation's first record, in local milliseconds.
std::optional<int64_t> headTime(const std::string& head) {
    const std::string line = decodeText(head);
    return recordTime(line.substr(0, line.find(" | ")));
}

// Whether a generation is younger than one that started at since: by the
// time of its first record; at the same time, or when either is unknown,
// it is taken as younger, so that in doubt a record comes twice rather
// than not at all.
bool startsLater(const std::string& head, const std::optional<int64_t>& since) {
    const std::optional<int64_t> time = headTime(head);
    return !since || !time || *time >= *since;
}

} // namespace

std::string logHead(const std::string& bytes) {
    const std::string start = bytes.substr(0, kHeadBytes);
    const std::size_t end = lineEnd(start, 0, encodingOf(start), true);
    if (end)
        return start.substr(0, end);
    return start.size() == kHeadBytes ? start : std::string();
}

LogFollower::LogFollower(fs::path live) : live_(std::move(live)) {
    for (const fs::path& copy : rotatedCopyFiles(live_))
        pastCopies_.insert(copy);
    // A temporary copy a writer left before: the log's past too.
    for (const fs::path& copy : temporaryCopies(live_)) {
        bool readable = false;
        const std::string head = headOf(copy, readable);
        if (!head.empty())
            finished_.insert(head);
    }
}

void LogFollower::hand(const fs::path& file, Generation& generation, std::vector<LogRecord>& read,
                       std::vector<FollowedRecord>& records) {
    for (LogRecord& record : read) {
        // A record ends where the last of its lines does.
        FollowPosition after{generation.head, generation.taken};
        for (std::size_t n = 0; n < record.lines && !generation.lineEnds.empty(); ++n) {
            after.offset = generation.lineEnds.front();
            generation.lineEnds.pop_front();
        }
        handed_ = after;
        records.push_back({file, std::move(record), std::move(after)});
    }
    read.clear();
}

void LogFollower::flushInto(const fs::path& file, Generation& generation, std::vector<FollowedRecord>& records) {
    std::vector<LogRecord> rest;
    generation.reader.flush(rest);
    hand(file, generation, rest, records);
}

bool LogFollower::take(const fs::path& file, Generation& generation, std::vector<FollowedRecord>& records,
                       const std::string* expected) {
    bool readable = false;
    const std::string head = headOf(file, readable);
    if (!readable || (!generation.head.empty() && head != generation.head) ||
        (generation.head.empty() && expected && head != *expected))
        return false;
    if (head.empty())
        return true;  // not one whole line yet
    const bool known = !generation.head.empty();
    generation.head = head;
    generation.mark = markOf(head);
    const Encoding encoding = encodingOf(head);
    std::vector<LogRecord> read;
    for (;;) {
        std::string bytes;
        if (!readFileRange(file, generation.taken, kPiece, bytes))
            break;
        const bool more = bytes.size() == kPiece;
        const std::size_t end = lineEnd(bytes, generation.taken, encoding, false);
        if (!end)
            break;
        // Read while the file still starts with the same line: else the
        // bytes may be of the next generation.
        if (headOf(file, readable) != generation.head) {
            if (!known && generation.taken == 0)
                generation.head.clear();
            hand(file, generation, read, records);
            return false;
        }
        bytes.resize(end);
        TextDecoder decoder;
        std::string text = generation.taken == 0 ? std::string() : decoder.feed(generation.mark.data(), generation.mark.size());
        text += decoder.feed(bytes.data(), bytes.size());
        text += decoder.finish();
        LineSplitter splitter;
        std::vector<std::string> lines;
        splitter.feed(text, lines);
        splitter.finish(lines);
        // Each line of the text is one of the bytes; should the two ever
        // differ, a record is placed at the end of what was read.
        std::vector<std::size_t> ends = lineEnds(bytes, end, generation.taken, encoding);
        ends.resize(lines.size(), end);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            generation.lineEnds.push_back(generation.taken + ends[n]);
            generation.reader.line(lines[n], read);
        }
        generation.taken += end;
        hand(file, generation, read, records);
        if (!more)
            break;
    }
    return true;
}

void LogFollower::takeUnseenCopies(std::vector<FollowedRecord>& records) {
    std::vector<fs::path> candidates;
    for (const fs::path& copy : rotatedCopyFiles(live_))
        if (!pastCopies_.count(copy))
            candidates.push_back(copy);
    // The newest, while they are not named yet.
    const std::vector<fs::path> temporaries = temporaryCopies(live_);
    candidates.insert(candidates.end(), temporaries.begin(), temporaries.end());
    for (const fs::path& copy : candidates) {
        bool readable = false;
        const std::string head = headOf(copy, readable);
        if (head.empty() || head == current_.head || finished_.count(head))
            continue;
        // A temporary copy that starts as the live file does is still
        // being made; once named, or once the live file has started again,
        // a copy is whole.
        const bool temporary = std::find(temporaries.begin(), temporaries.end(), copy) != temporaries.end();
        if (temporary && headOf(live_, readable) == head)
            continue;
        Generation generation;
        take(copy, generation, records);
        flushInto(copy, generation, records);
        finished_.insert(head);
    }
}

void LogFollower::look(std::vector<FollowedRecord>& records, bool& restarted, std::vector<std::string>& notes) {
    restarted = false;
    bool liveReadable = false;
    std::string liveHead = headOf(live_, liveReadable);
    std::error_code error;
    const std::uint64_t size = fs::file_size(live_, error);
    if (!current_.head.empty() && liveReadable && liveHead == current_.head) {
        const std::uint64_t taken = current_.taken;
        if (take(live_, current_, records) && current_.taken == taken && !error && size == lastSize_)
            flushInto(live_, current_, records);  // quiet for one look: the last record is whole
        lastSize_ = error ? 0 : size;
        return;
    }
    if (!current_.head.empty()) {
        // The live file started again: the rest of this generation is in a
        // copy, the temporary one until it is named.
        std::vector<fs::path> sources = temporaryCopies(live_);
        const std::vector<fs::path> copies = rotatedCopyFiles(live_);
        sources.insert(sources.end(), copies.rbegin(), copies.rend());
        bool found = false;
        for (const fs::path& source : sources) {
            if (take(source, current_, records)) {
                found = true;
                flushInto(source, current_, records);
                break;
            }
        }
        if (!found) {
            if (!liveReadable)
                return;  // between the rename of the live file and the new one
            flushInto(live_, current_, records);
            notes.push_back("the records " + pathText(live_) + " held after byte " + std::to_string(current_.taken) +
                            " were not found in any copy: the log rotated again and its copy was removed before "
                            "it could be read");
        }
        finished_.insert(current_.head);
        current_ = Generation();
        restarted = true;
        liveHead = headOf(live_, liveReadable);
    }
    // The generations that came and went, then the live one, if it is still
    // the one looked at: else it went too, and the next look reads its copy
    // before the file that followed it.
    const std::size_t before = records.size();
    takeUnseenCopies(records);
    restarted = restarted || records.size() != before;
    take(live_, current_, records, &liveHead);
    lastSize_ = error ? 0 : size;
}

void LogFollower::flush(std::vector<FollowedRecord>& records) { flushInto(live_, current_, records); }

bool LogFollower::resumeFrom(const FollowPosition& from, std::vector<std::string>& notes, std::string& problem) {
    const std::vector<fs::path> copies = rotatedCopyFiles(live_);
    const std::vector<fs::path> temporaries = temporaryCopies(live_);
    // The file that starts with the generation: the live one, a copy being
    // made or not yet named, or a named copy (the newest first).
    bool readable = false;
    fs::path holder = headOf(live_, readable) == from.head ? live_ : fs::path();
    std::size_t named = copies.size();  // the holder's place among the copies
    for (const fs::path& copy : temporaries)
        if (holder.empty() && headOf(copy, readable) == from.head)
            holder = copy;
    for (std::size_t n = copies.size(); holder.empty() && n-- > 0;) {
        if (headOf(copies[n], readable) == from.head) {
            holder = copies[n];
            named = n;
        }
    }
    const std::optional<int64_t> since = headTime(from.head);
    pastCopies_.clear();
    finished_.clear();
    handed_ = from;
    if (holder.empty()) {
        // Gone with its copy: the generations younger than it are read, then the live one.
        notes.push_back("the records " + pathText(live_) + " held after byte " + std::to_string(from.offset) +
                        " when last followed were not found in it or any copy: the log rotated and that copy "
                        "was removed while it was not followed");
        for (const fs::path& copy : copies)
            if (!startsLater(headOf(copy, readable), since))
                pastCopies_.insert(copy);
        for (const fs::path& copy : temporaries) {
            const std::string head = headOf(copy, readable);
            if (!head.empty() && !startsLater(head, since))
                finished_.insert(head);
        }
        return true;
    }
    const Encoding encoding = encodingOf(from.head);
    const std::size_t unit = encoding == Encoding::Utf8 ? 1 : 2;
    std::string end;
    if (from.offset < from.head.size() || from.offset % unit != 0 ||
        !readFileRange(holder, from.offset - unit, unit, end) || end.size() != unit ||
        lineEnd(end, from.offset - unit, encoding, false) != unit) {
        problem = "it names byte " + std::to_string(from.offset) + " of " + pathText(holder) +
                  ", which is not the end of a line there";
        return false;
    }
    // Older than the generation, or of it: the log's past.
    for (std::size_t n = 0; n < copies.size(); ++n)
        if (holder == live_ || n <= named || (named == copies.size() && !startsLater(headOf(copies[n], readable), since)))
            pastCopies_.insert(copies[n]);
    for (const fs::path& copy : temporaries) {
        const std::string head = headOf(copy, readable);
        if (!head.empty() && head != from.head && (holder == live_ || !startsLater(head, since)))
            finished_.insert(head);
    }
    current_ = Generation();
    current_.head = from.head;
    current_.mark = markOf(from.head);
    current_.taken = from.offset;
    return true;
}

} // namespace wqimhost
