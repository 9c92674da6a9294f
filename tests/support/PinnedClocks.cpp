/*
 * Replaces the logging framework's clocks by plain functions while an object lives; the
 * destructors call the framework's reset. The line clock gives a fixed local time and thread
 * number. The stamp clock reads a shared variable, so a later set() changes the time without
 * installing the function again.
 */
#include "PinnedClocks.h"

#include <ctime>
#include <mutex>

#include "logfiles/CopyNames.h"
#include "logging/LineFormat.h"

namespace wqim::test {
namespace {
platform::SystemTime pinnedStamp;
platform::SystemTime stampNow() { return pinnedStamp; }
uint32_t lineThread() { return 96; }
} // namespace

uint64_t localMs(int year, int month, int day, int hour, int minute, int second, int ms) {
    std::tm calendar{};
    // The calendar structure counts years from 1900 and months from 0, so March 2024 is stored as
    // 124 and 2.
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    // Minus one lets mktime find out whether summer time applies; a fixed 0 would move summer
    // dates by an hour where it does.
    calendar.tm_isdst = -1;
    return static_cast<uint64_t>(std::mktime(&calendar)) * 1000 + ms;
}

platform::SystemTime systemTime(int year, int month, int day, int hour, int minute, int second) {
    platform::SystemTime time;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.hour = static_cast<uint16_t>(hour);
    time.minute = static_cast<uint16_t>(minute);
    time.second = static_cast<uint16_t>(second);
    return time;
}

uint64_t PinnedLineClock::nowMs() {
    // Threads lay out lines at once (records held while the log's lock is
    // held elsewhere), and mktime reads the time zone again at each call.
    static std::mutex zone;
    const std::lock_guard<std::mutex> guard(zone);
    // Worked out anew at each call, so the line still reads 09:05:33.042 after a test changes the
    // time zone.
    return localMs(2024, 3, 7, 9, 5, 33, 42);
}
PinnedLineClock::PinnedLineClock() { mira::setLineClock({&PinnedLineClock::nowMs, &lineThread}); }
PinnedLineClock::~PinnedLineClock() { mira::resetLineClock(); }

PinnedStampClock::PinnedStampClock(const platform::SystemTime& now) {
    set(now);
    mira::setStampClock(&stampNow);
}
PinnedStampClock::~PinnedStampClock() { mira::resetStampClock(); }
void PinnedStampClock::set(const platform::SystemTime& now) { pinnedStamp = now; }

} // namespace wqim::test
