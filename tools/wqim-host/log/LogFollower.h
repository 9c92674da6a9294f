// The records a live log gets, as it gets them, across its rotations.
//
// A rotation either copies the live log and cuts it back to its mark, or
// renames it to its copy name and starts a new one. Either way the file
// behind the name starts again with other records, and what the follower
// had not read yet of the old one is in a copy. Each start of the file (a
// generation) is known by its first line, whose time, process and thread
// no other file has: when the live file's first line changes, the rest of
// the generation being read is taken from the copy (or the temporary copy)
// that starts with its line, then any generation that came and went
// between two looks, then the new one.
//
// Only whole lines are taken, so the part of a record that a writer left
// when it died (which the next writer cuts off) is never read; a record
// is handed on when the next one starts or when the file has not grown for
// one look.
//
// Each record handed on carries the place after it (its generation's first
// line and the byte its last line ends at), from which a later follower
// goes on: the file that starts with that line is the live file or one of
// the copies, and the generations after it are the copies made since.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LogFile.h"

namespace wqimhost {

// Where a follower stands: after the first offset bytes of the generation
// that starts with head.
struct FollowPosition {
    std::string head;
    std::uint64_t offset = 0;
    bool operator==(const FollowPosition& other) const { return head == other.head && offset == other.offset; }
    bool operator!=(const FollowPosition& other) const { return !(*this == other); }
};

struct FollowedRecord {
    std::filesystem::path file;
    LogRecord record;
    FollowPosition after;
};

class LogFollower {
public:
    // The copies beside the live file now are the log's past: never read.
    explicit LogFollower(std::filesystem::path live);

    // The records completed since the last look. restarted: the live file
    // started again since (a rotation). notes: what could not be read.
    void look(std::vector<FollowedRecord>& records, bool& restarted, std::vector<std::string>& notes);
    // Hands on the record still open (at the end of a first reading).
    void flush(std::vector<FollowedRecord>& records);

    // Before the first look: goes on after a place an earlier follower
    // reached, instead of at the start of the live file. The copies made
    // since that generation are read after it; when none of the files
    // starts with it any more, the copies whose first record is not older
    // than it are, and notes says what was lost. False (why in problem)
    // when the file that starts with it ends before the place or holds no
    // line end there: the place is not one of this log's.
    bool resumeFrom(const FollowPosition& from, std::vector<std::string>& notes, std::string& problem);
    // After the last record handed on (or the place resumed from); empty
    // before the first.
    const std::optional<FollowPosition>& position() const { return handed_; }

private:
    struct Generation {
        std::string head;        // its first line (up to kHeadBytes); empty until known
        std::string mark;        // its byte-order mark, which tells how the rest is decoded
        std::uint64_t taken = 0;  // bytes read, up to the end of a line
        RecordReader reader;
        std::deque<std::uint64_t> lineEnds;  // of the lines read that no record handed on holds yet
    };

    // Reads the file's whole lines after what the generation has taken;
    // false when the file does not start with the generation's line (with a
    // generation not known yet: the expected line, if given), or cannot be
    // read; nothing taken then.
    bool take(const std::filesystem::path& file, Generation& generation, std::vector<FollowedRecord>& records,
              const std::string* expected = nullptr);
    // Generations that came and went between two looks, oldest first.
    void takeUnseenCopies(std::vector<FollowedRecord>& records);
    void hand(const std::filesystem::path& file, Generation& generation, std::vector<LogRecord>& read,
              std::vector<FollowedRecord>& records);
    void flushInto(const std::filesystem::path& file, Generation& generation, std::vector<FollowedRecord>& records);

    std::filesystem::path live_;
    std::set<std::filesystem::path> pastCopies_;
    std::set<std::string> finished_;  // heads of generations read to their end
    Generation current_;
    std::uint64_t lastSize_ = 0;
    std::optional<FollowPosition> handed_;
};

// The first line of a log file's bytes, with its line end, at most
// kHeadBytes of it; empty when not one line is whole yet.
std::string logHead(const std::string& bytes);

} // namespace wqimhost
