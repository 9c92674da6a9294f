/*
 * Turns written times into a count of milliseconds on a calendar without time zones, where 0 is
 * midnight of 1970-01-01, and turns such counts back into ISO 8601 text. Parsers cut out fields
 * with digits and check them, and localMilliseconds joins them by way of daysFromCivil; isoTime
 * splits a count into days and a rest and goes back by way of civilFromDays. The system clock
 * enters where a span back from now, the present moment or the present offset is asked for. An
 * offset is added as text or as minutes and is not stored in the count.
 */
#include "RecordTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace wqimhost {
namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kDay = 24 * 60 * kMinute;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // The year is taken to begin in March, so that a leap day falls at its very end; January and
    // February therefore count to the year before.
    year -= month <= 2;
    // Division truncates toward zero, so a negative year is lowered by 399 first to land in the
    // 400-year era below it, which keeps yearOfEra within 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Days before a month counted from March: March gives 2 / 5 = 0, April 155 / 5 = 31, May 308 /
    // 5 = 61. Adding -3 wraps in unsigned arithmetic and still comes out as month - 3.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the year is 1969, era 4 and day 135080 of it: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month, day;
};

// The inverse of daysFromCivil: it shifts to the same March-based eras and peels off era, year,
// month and day in turn.
Civil civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last day
    // of an era, 146096, becomes 146096 - 100 + 4 - 1 = 145999 and so year 399, not 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March again: day 306 of the year gives 1532 / 153 = 10, which is January, and
    // the next line makes it day 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted to the March-based year before, so they get their calendar
    // year back here.
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

unsigned daysInMonth(int64_t year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month indexes the table, so it must be 1 to 12 before the call.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Exactly count digits at text[at].
bool digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
    // Too short a text fails before value is touched; a non-digit later on leaves it partly built,
    // so value counts only after true.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool validDate(int64_t year, int month, int day) {
    // The month is tested first because daysInMonth is reached only when the tests before it hold.
    return month >= 1 && month <= 12 && day >= 1 && static_cast<unsigned>(day) <= daysInMonth(year, month);
}

int64_t localMilliseconds(int64_t year, int month, int day, int hour, int minute, int second, int millisecond) {
    // The time of day stays within int: 23:59:60.999 is 86400999. Fields are not checked here, and
    // a second of 60 simply runs on into the next minute.
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay +
           ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

int64_t utcNowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// This machine's local time now, as local milliseconds.
int64_t localNowMilliseconds() {
    const int64_t now = utcNowMilliseconds();
    const std::time_t seconds = static_cast<std::time_t>(now / 1000);
    std::tm local{};
#ifdef _WIN32
    // When the conversion to local time fails, the UTC count stands in for the local one.
    if (localtime_s(&local, &seconds) != 0)
        return now;
#else
    if (!localtime_r(&seconds, &local))
        return now;
#endif
    // tm counts years from 1900 and months from 0; the milliseconds come from the clock reading,
    // as tm has none.
    return localMilliseconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec, static_cast<int>(now % 1000));
}

// "90s", "30m", "2h", "7d": the span in milliseconds.
bool parseSpan(const std::string& text, int64_t& span) {
    // At most nine digits and a unit, so strtoll cannot overflow.
    if (text.size() < 2 || text.size() > 10)
        return false;
    const char unit = text.back();
    const std::string number = text.substr(0, text.size() - 1);
    if (number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int64_t count = std::strtoll(number.c_str(), nullptr, 10);
    const int64_t scale = unit == 's' ? 1000 : unit == 'm' ? kMinute : unit == 'h' ? 60 * kMinute
                          : unit == 'd' ? kDay : 0;
    // Dividing the limit of 36500 days by the unit, rather than multiplying the count, keeps the
    // test from overflowing: "36500d" passes and "36501d" does not.
    if (!scale || count > 100 * 365 * kDay / scale)
        return false;
    span = count * scale;
    return true;
}

} // namespace

std::optional<int64_t> recordTime(const std::string& text) {
    static const char kLayout[] = "00/00/00 00:00:00:000";
    if (text.size() != sizeof kLayout - 1)
        return std::nullopt;
    // Checks the separators; the places of the zeros are left to digits below.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kLayout[i] != '0' && text[i] != kLayout[i])
            return std::nullopt;
    int month, day, year, hour, minute, second, millisecond;
    if (!digits(text, 0, 2, month) || !digits(text, 3, 2, day) || !digits(text, 6, 2, year) ||
        !digits(text, 9, 2, hour) || !digits(text, 12, 2, minute) || !digits(text, 15, 2, second) ||
        !digits(text, 18, 3, millisecond))
        return std::nullopt;
    // Two-digit years as the C library's %y reads them: 69 to 99 are the 1900s.
    const int fullYear = year < 69 ? 2000 + year : 1900 + year;
    // A second of 60 passes: "12/31/26 23:59:60:000" becomes 2027-01-01T00:00:00.000.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return localMilliseconds(fullYear, month, day, hour, minute, second, millisecond);
}

std::string isoTime(int64_t local, std::optional<int> offset) {
    // Rounds down for times before 1970 too, so that rest is not negative: -1 gives day -1 and
    // rest 86399999, which is 1969-12-31T23:59:59.999.
    const int64_t days = local >= 0 ? local / kDay : -((-local + kDay - 1) / kDay);
    const int64_t rest = local - days * kDay;
    const Civil date = civilFromDays(days);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    std::string iso = text;
    if (offset) {
        // The sign is written by itself, so -330 becomes "-05:30" with no sign in the minutes. The
        // time before it is not shifted.
        const int minutes = std::abs(*offset);
        std::snprintf(text, sizeof text, "%c%02d:%02d", *offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        iso += text;
    }
    return iso;
}

bool isoTime(const std::string& time, std::optional<int> offset, std::string& iso) {
    const std::optional<int64_t> local = recordTime(time);
    if (!local)
        return false;
    iso = isoTime(*local, offset);
    return true;
}

std::string utcOffsetNow() {
    // The two clock readings are taken moments apart, so the difference is rounded to whole
    // minutes: 3599998 ms still gives 60.
    const int64_t minutes = std::llround(static_cast<double>(localNowMilliseconds() - utcNowMilliseconds()) / kMinute);
    // Borrows the formatting of isoTime with a dummy time and keeps its last six characters, such
    // as "+01:00".
    const std::string iso = isoTime(0, static_cast<int>(minutes));
    return iso.substr(iso.size() - 6);
}

std::string isoUtcNow() { return isoTime(utcNowMilliseconds(), std::nullopt) + "Z"; }

bool parseUtcOffset(const std::string& text, int& minutes) {
    if (text == "Z") {
        minutes = 0;
        return true;
    }
    int hours = 0, rest = 0;
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-') || !digits(text, 1, 2, hours))
        return false;
    if (text.size() == 6 && text[3] == ':') {
        if (!digits(text, 4, 2, rest))
            return false;
    } else if (text.size() == 5) {
        if (!digits(text, 3, 2, rest))
            return false;
    } else if (text.size() != 3) {
        return false;
    }
    // The limit is 1080 minutes either way: "+18:00" passes, "+18:01" does not.
    if (rest > 59 || hours * 60 + rest > 18 * 60)
        return false;
    // The sign covers hours and minutes together: "-05:30" is -(300 + 30) = -330.
    minutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + rest);
    return true;
}

bool parseTimeBound(const std::string& text, std::optional<int> offset, int64_t& local, std::string& error) {
    int64_t span = 0;
    // A span ends in a unit letter, so an ISO date cannot be taken for one.
    if (parseSpan(text, span)) {
        local = (offset ? utcNowMilliseconds() + *offset * kMinute : localNowMilliseconds()) - span;
        return true;
    }
    // Set ahead of the parsing, so that the plain failures below carry it. It stays set when the
    // ISO text is then accepted, so the return value decides.
    error = "takes an ISO 8601 time (2027-01-04T21:39) or a span back from now (90s, 30m, 2h, 7d), not \"" + text +
            "\"";
    int year, month, day, hour = 0, minute = 0, second = 0, millisecond = 0;
    // The length test must come before text[4] and text[7] are read.
    if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || !validDate(year, month, day))
        return false;
    std::size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        if (!digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, minute) || hour > 23 || minute > 59)
            return false;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!digits(text, at + 1, 2, second) || second > 59)
                return false;
            at += 3;
            if (at < text.size() && text[at] == '.') {
                std::size_t end = at + 1;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                    ++end;
                if (end == at + 1)
                    return false;
                // Milliseconds: further digits are cut, fewer filled.
                const std::string fraction = (text.substr(at + 1, end - at - 1) + "00").substr(0, 3);
                // The result needs no check: the loop above let only digits through, and the
                // filling makes three of them.
                digits(fraction, 0, 3, millisecond);
                at = end;
            }
        }
    }
    local = localMilliseconds(year, month, day, hour, minute, second, millisecond);
    if (at == text.size())
        return true;
    int given = 0;
    if (!parseUtcOffset(text.substr(at), given))
        return false;
    if (!offset) {
        error = "names a time with an offset (" + text.substr(at) +
                "): give the offset of the log's local times too (--utc-offset)";
        return false;
    }
    // Moves the time from its own offset to the log's: 12:00Z with a log at +540 minutes becomes
    // 21:00.
    local += (*offset - given) * kMinute;
    return true;
}

} // namespace wqimhost
