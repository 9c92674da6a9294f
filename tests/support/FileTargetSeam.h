// The one way tests reach into a file target: its threshold, the clocks and
// counters of its size check, and its stored environment header, through
// the operations of the parts that keep them. The target declares this
// struct its friend; nothing in the library uses it.
#pragma once
#include <cstdint>

#include "logfiles/FileTarget.h"

namespace mira {

struct FileTargetSeam {
    static void setThreshold(FileTarget& target, LogLevel threshold) { target.setThreshold(threshold); }
    // Seconds since 1970-01-01 UTC of the last size check and of the last line.
    static void setCheckTimes(FileTarget& target, int64_t lastCheck, int64_t lastRecord) {
        target.rotation_.setCheckTimes(lastCheck, lastRecord);
    }
    static void setKnownSize(FileTarget& target, int64_t size) { target.rotation_.setKnownSize(size); }
    static EnvironmentHeader& storedHeader(FileTarget& target) { return target.storedHeader_; }
};

} // namespace mira
