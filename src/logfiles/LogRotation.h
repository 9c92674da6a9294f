// Size rotation: when the live log has grown past the limit of its
// threshold, its content moves into a time-stamped copy beside it, the live
// file starts again with its mark and, before the next record, the
// environment header, and old copies are removed once the lock is given
// back. The size is checked at most every fifteen minutes of record time,
// and as soon as the sizes the appends report reach the limit.
//
// Where the platform renames (platform/LogLock.h), the live file takes the
// copy's name and a new file the live name: no byte moves, and writers that
// had the old file open write on into the copy until the generation tells
// them to reopen. A writer without the lock rotates so too, as that loses
// nothing of anyone's. Elsewhere the copy is written under a temporary name
// and flushed to the storage device, the live log is cut back to its mark,
// and only then does the copy take its name. What a writer killed at any
// step leaves is settled by the next (OwnerDeathRepair.h).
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

    bool due(LogLevel threshold) const;
    // From this size on an append reads the file's own size, with what
    // writers that do not keep the lock's words appended.
    int64_t exactSizeFrom(LogLevel threshold) const;
    void checked();

    // The check, under the file's lock (lock: its handle, for the words
    // beside it), or without one (null) by a writer that cannot have it:
    // false when the live log's size cannot be read or the lock has moved;
    // true when it is below the limit; after a rotation (which sets
    // headerPending), the result of reopening the file.
    bool check(LogFile& file, LogLevel threshold, bool& headerPending, wqim::platform::LogLockHandle lock);
    // The removal of old copies that the last rotation made due, once the
    // lock is given back: nobody waits for it.
    void removeOldCopies(const std::u16string& livePath);
    // The bytes of one file into a new one beside it; a link at the
    // destination is never written through.
    static bool copyLogFile(const LogFile& file, const std::u16string& source, const std::u16string& destination);

private:
    // The live log emptied into a copy, whose path copy receives (empty
    // while it waits under its temporary name); false when the live log
    // keeps its records.
    bool rotate(LogFile& file, wqim::platform::LogLockHandle lock, std::u16string& copy);
    bool copyAndCut(LogFile& file, std::u16string& copy);

    int64_t lastCheckTime_ = 0;
    int64_t lastRecordTime_ = 0;
    int64_t knownSize_ = 0;
    int64_t failedRotationSize_ = 0;  // the live log's size when its rotation last failed, else 0
    bool removalDue_ = false;
    std::u16string justMade_;  // the copy the last rotation made, which its removal keeps
};

} // namespace mira
