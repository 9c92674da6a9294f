// The names of a log's copies: made from the local date and time
// (Install.log -> Install 2024-1-5 14-03-09.log; a further copy of the same
// second Install 2024-1-5 14-03-09 (2).log, then (3) and on) and read back,
// which tells a copy of this log from every other file beside it and gives
// the date, time and number that order the copies.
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
// extension; with only the blank when the stamp cannot be formed. A number
// from 2 on follows the stamp as " (number)".
std::u16string timeStampedName(const std::u16string& path, unsigned number = 1);
// Gives the file at from the first copy name of the log at livePath that
// no file has, so that a copy never fails on a name a copy of the same
// second took; copy receives it. False when the rename fails otherwise.
bool renameToCopyName(const std::u16string& from, const std::u16string& livePath, std::u16string& copy);

// Where the stamps take the local time from; tests pin it.
void setStampClock(wqim::platform::SystemTime (*localNow)());
void resetStampClock();

// The local date and time a copy's name carries; ordered by time.
struct CopyStamp {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int number = 1;  // of the copies of one second

    bool dayBefore(const CopyStamp& other) const {
        return std::tie(year, month, day) < std::tie(other.year, other.month, other.day);
    }
    bool operator<(const CopyStamp& other) const {
        return std::tie(year, month, day, hour, minute, second, number) <
               std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second, other.number);
    }
};

// A date stamp as dateStamp writes it, "yyyy-M-d": four digits, then month
// and day without leading zeros. The time fields stay 0.
bool parseDateStamp(const std::u16string& text, CopyStamp& date);

// True when name is exactly base, a blank, a date stamp, a blank, a time
// stamp ("hh-mm-ss"), optionally " (n)" with n from 2 on without leading
// zeros, and extension (possibly empty), as a copy of the log base +
// extension is named; stamp then receives its date, time and number.
bool parseCopyName(const std::u16string& name, const std::u16string& base, const std::u16string& extension,
                   CopyStamp& stamp);

} // namespace mira
