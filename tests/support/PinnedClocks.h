// The clocks of the logging framework, pinned while an object lives; one
// object of a kind at a time, since the framework takes plain functions.
#pragma once
#include <cstdint>

#include "platform/LocalTime.h"

namespace wqim::test {

// Milliseconds since 1970 of a local wall-clock time.
uint64_t localMs(int year, int month, int day, int hour, int minute, int second, int ms);

platform::SystemTime systemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Log lines laid out at 09:05:33.042 local time on 7 March 2024, on thread 96.
class PinnedLineClock {
public:
    static uint64_t nowMs();
    PinnedLineClock();
    ~PinnedLineClock();
    PinnedLineClock(const PinnedLineClock&) = delete;
    PinnedLineClock& operator=(const PinnedLineClock&) = delete;
};

// The time stamps of log file names taken at the given time.
class PinnedStampClock {
public:
    explicit PinnedStampClock(const platform::SystemTime& now);
    ~PinnedStampClock();
    PinnedStampClock(const PinnedStampClock&) = delete;
    PinnedStampClock& operator=(const PinnedStampClock&) = delete;
    void set(const platform::SystemTime& now);
};

} // namespace wqim::test
