// The finished lines of records that found the log's lock held elsewhere
// past the wait: kept in the target, in order, until one of its turns gets
// the lock and appends them before its own records. They are bounded, so
// that a lock held for long costs memory only up to the bound; what comes
// after it is counted instead, and so is what a target closes on without
// the lock. Only the turn at the file (CommitQueue.h) touches them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mira {

class HeldRecords {
public:
    // About 4,000 records of a usual length: seconds of a busy log.
    static constexpr std::size_t kLimitBytes = 1024 * 1024;

    // Keeps one record's bytes, line end included; once a record does not
    // fit, it and every later one until the next take are only counted,
    // so that what is kept has no gap in it. The first record held since
    // the last take gives the time the holding began.
    void hold(std::string_view bytes, uint64_t timeMs);
    struct Taken {
        std::string bytes;
        int64_t records = 0;
        int64_t dropped = 0;
        uint64_t sinceMs = 0;  // of the first record held
    };
    // What was kept and counted since the last take; afterwards nothing is.
    Taken take();
    bool empty() const { return records_ == 0 && dropped_ == 0; }

private:
    std::string bytes_;
    int64_t records_ = 0;
    int64_t dropped_ = 0;
    uint64_t sinceMs_ = 0;
};

} // namespace mira
