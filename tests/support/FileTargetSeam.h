// The one way tests reach into a file target: its threshold, its clocks
// and counters of the size check, and its stored environment header. The
// target declares this struct its friend; nothing in the library uses it.
#pragma once
#include <cstdint>

#include "logfiles/FileTarget.h"

namespace mira {

struct FileTargetSeam {
    static void setThreshold(FileTarget& target, LogLevel threshold) { target.setThreshold(threshold); }
    // Seconds since 1970-01-01 UTC of the last size check and of the last line.
    static void setCheckTimes(FileTarget& target, int64_t lastCheck, int64_t lastRecord) {
        target.lastCheckTime_ = lastCheck;
        target.lastRecordTime_ = lastRecord;
    }
    static void setKnownSize(FileTarget& target, int64_t size) { target.knownSize_ = size; }
    static EnvironmentHeader& storedHeader(FileTarget& target) { return target.storedHeader_; }
};

} // namespace mira
