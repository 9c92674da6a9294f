// Size rotation: when the live log has grown past the limit of its
// threshold, its content moves into a time-stamped copy beside it, the live
// file starts again with its mark and, before the next record, the
// environment header, and old copies are removed. The size is checked at
// most every fifteen minutes of record time, and as soon as the sizes the
// appends report reach the limit.
//
// All or nothing, for a writer killed at any step: the copy is written
// under a temporary name, the live log is cut back to its mark, and only
// then does the copy take its name. A temporary copy found later is
// settled by what the live log holds (OwnerDeathRepair.h).
#pragma once
#include <cstdint>
#include <string>

#include "logfiles/LogFile.h"
#include "logging/LogLevel.h"

namespace mira {

class SizeRotation {
public:
    static constexpr int64_t kSizeCheckInterval = 900;  // seconds of record time

    // The size at which the live log of a threshold rotates.
    static int64_t sizeLimit(LogLevel threshold);

    // Seconds since 1970-01-01 UTC: of the last completed size check, and of
    // the most recent record.
    int64_t lastCheckTime() const { return lastCheckTime_; }
    int64_t lastRecordTime() const { return lastRecordTime_; }
    void setCheckTimes(int64_t lastCheck, int64_t lastRecord) {
        lastCheckTime_ = lastCheck;
        lastRecordTime_ = lastRecord;
    }
    // The live log's size after the last append, as the platform reported
    // it: what every process wrote counts.
    int64_t knownSize() const { return knownSize_; }
    void setKnownSize(int64_t size) { knownSize_ = size; }

    // The clocks start when the file is opened.
    void start(int64_t now) { setCheckTimes(now, now); }
    void recorded(int64_t seconds) { lastRecordTime_ = seconds; }
    void appended(int64_t sizeAfter) { knownSize_ = sizeAfter; }
    // Without the lock only the writer's own bytes are known.
    void appendedUnlocked(int64_t bytes) { knownSize_ += bytes; }

    bool due(LogLevel threshold) const;
    // From this size on an append reads the file's own size, with what
    // writers that do not keep the lock's words appended.
    int64_t exactSizeFrom(LogLevel threshold) const;
    void checked();

    // The check, under the file's lock: false when the live log's size
    // cannot be read; true when it is below the limit; after a rotation
    // (which sets headerPending), the result of reopening the file.
    bool check(LogFile& file, LogLevel threshold, bool& headerPending);
    // The bytes of one file into a new one beside it; a link at the
    // destination is never written through.
    static bool copyLogFile(const LogFile& file, const std::u16string& source, const std::u16string& destination);

private:
    // The live log emptied into a copy, whose path copy receives (empty
    // while it waits under its temporary name); false when the live log
    // keeps its records.
    bool rotate(LogFile& file, std::u16string& copy);

    int64_t lastCheckTime_ = 0;
    int64_t lastRecordTime_ = 0;
    int64_t knownSize_ = 0;
    int64_t failedRotationSize_ = 0;  // the live log's size when its rotation last failed, else 0
};

} // namespace mira
