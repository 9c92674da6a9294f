// The names of a log's copies: made from the local date and time
// (Install.log -> Install 2024-1-5 14-03-09.log) and read back, which tells
// a copy of this log from every other file beside it and gives the date
// and time that order the copies.
#pragma once
#include <string>
#include <tuple>

#include "platform/LocalTime.h"

namespace mira {

// Today's local date plus dayOffset days, as "yyyy-M-d".
bool dateStamp(std::u16string& stamp, int dayOffset);
// "yyyy-M-d hh-mm-ss", 24-hour clock.
bool dateTimeStamp(std::u16string& stamp);
// The path with a blank and the date-time stamp between its stem and its
// extension; with only the blank when the stamp cannot be formed.
std::u16string timeStampedName(const std::u16string& path);

// Where the stamps take the local time from; tests pin it.
void setStampClock(wqim::platform::SystemTime (*localNow)());
void resetStampClock();

// The local date and time a copy's name carries; ordered by time.
struct CopyStamp {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;

    bool sameDay(const CopyStamp& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
    bool operator<(const CopyStamp& other) const {
        return std::tie(year, month, day, hour, minute, second) <
               std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second);
    }
};

// A date stamp as dateStamp writes it, "yyyy-M-d": four digits, then month
// and day without leading zeros. The time fields stay 0.
bool parseDateStamp(const std::u16string& text, CopyStamp& date);

// True when name is exactly base, a blank, a date stamp, a blank, a time
// stamp ("hh-mm-ss") and extension (possibly empty), as a copy of the log
// base + extension is named; stamp then receives its date and time.
bool parseCopyName(const std::u16string& name, const std::u16string& base, const std::u16string& extension,
                   CopyStamp& stamp);

} // namespace mira
