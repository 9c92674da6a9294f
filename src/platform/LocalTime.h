// Local calendar time and the C library's time formatting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace wqim::platform {

// The broken-down time of the machine's time zone for seconds since
// 1970-01-01 UTC; false when the value has no calendar time.
bool localCalendarTime(int64_t seconds, std::tm& time);

// The C library's wide time formatting in its current locale, into a buffer
// of capacity units; empty when the result does not fit.
std::u16string formatCalendarTime(const std::tm& time, const char16_t* format, std::size_t capacity);

// A local calendar time with the fields of the Windows SYSTEMTIME record.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;      // 1-12
    uint16_t dayOfWeek = 0;  // 0 Sunday
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

SystemTime localSystemTime();
// 100-nanosecond ticks since 1601-01-01, the calendar taken as it is (no
// time-zone conversion); false for a time the platform cannot convert.
bool systemTimeToFileTime(const SystemTime& time, uint64_t& ticks);
bool fileTimeToSystemTime(uint64_t ticks, SystemTime& time);

// The date or time in a Windows date or time picture ("yyyy-M-d",
// "hh'-'mm'-'ss"), in the user's locale, the time on a 24-hour clock; into
// a buffer of capacity units. False when the platform refuses.
bool formatDatePicture(const SystemTime& time, const char16_t* picture, std::size_t capacity,
                       std::u16string& text);
bool formatTimePicture24(const SystemTime& time, const char16_t* picture, std::size_t capacity,
                         std::u16string& text);

} // namespace wqim::platform
