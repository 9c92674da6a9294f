/*
 * Converts between seconds, calendar fields and 100-nanosecond ticks since 1601, and turns
 * calendar fields into text. Tick conversions go through a day count, with daysFromCivil and
 * civilFromDays as inverses of each other. They apply no time zone; only localCalendarTime and
 * localSystemTime do. Text comes either from wcsftime or from a small picture expander, and in
 * both the capacity counts a terminator, so a result must be shorter than it.
 */
#include "platform/LocalTime.h"

#include <cwchar>
#include <time.h>
#include <vector>

namespace wqim::platform {

bool localCalendarTime(int64_t seconds, std::tm& time) {
    const time_t value = static_cast<time_t>(seconds);
    // Where time_t is narrower than 64 bits, a value that does not survive the cast is refused
    // rather than wrapped.
    if (static_cast<int64_t>(value) != seconds)
        return false;
    return localtime_r(&value, &time) != nullptr;
}

std::u16string formatCalendarTime(const std::tm& time, const char16_t* format, std::size_t capacity) {
    if (capacity == 0)
        return {};
    // wchar_t holds UTF-32 here: widen the format, narrow the result.
    std::wstring wideFormat;
    for (const char16_t* p = format; *p; ++p)
        wideFormat.push_back(static_cast<wchar_t>(*p));
    std::vector<wchar_t> buffer(capacity);
    // Returns 0 when the result and its terminator do not fit, which comes out as an empty text.
    const std::size_t written = std::wcsftime(buffer.data(), capacity, wideFormat.c_str(), &time);
    std::u16string text;
    text.reserve(written);
    for (std::size_t i = 0; i < written; ++i) {
        const auto c = static_cast<uint32_t>(buffer[i]);
        // Splits a character into a surrogate pair: U+1F600 leaves 0xF600, whose high bits give
        // 0xD83D and low ten bits 0xDE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            text.push_back(u'\xFFFD');
        }
    }
    // Checked again because each surrogate pair takes two units where wcsftime counted one.
    if (text.size() >= capacity)
        return {};
    return text;
}

SystemTime localSystemTime() {
    timespec now{};
    // One clock reading supplies both the second and the milliseconds, so they belong together.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    SystemTime time;
    time.year = static_cast<uint16_t>(local.tm_year + 1900);
    time.month = static_cast<uint16_t>(local.tm_mon + 1);
    time.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time.day = static_cast<uint16_t>(local.tm_mday);
    time.hour = static_cast<uint16_t>(local.tm_hour);
    time.minute = static_cast<uint16_t>(local.tm_min);
    time.second = static_cast<uint16_t>(local.tm_sec);
    time.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return time;
}

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1601-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count to the previous year, which puts the leap day at the end of the
    // year. 1601-01-01 becomes year 1600, era 4, day 306 of the era, and the result is 0.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted to round down.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned shiftedMonth = month > 2 ? month - 3 : month + 9;  // March first
    // The fraction gives the days before a month counted from March: 31 for April, 61 for May.
    const unsigned dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468 + 134774;  // 1970 -> 1601
}

void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    days += 719468 - 134774;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 gives 145999 / 365 = 399, where without it the year would be 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

bool leapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; systemTimeToFileTime tests it before calling.
unsigned daysInMonth(unsigned year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

void appendNumber(std::u16string& text, unsigned value, std::size_t minDigits) {
    std::u16string digits;
    // Runs at least once, so 0 gives "0". Padding never cuts: 7 with two digits gives "07", 2024
    // stays whole.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    while (digits.size() < minDigits)
        digits.insert(digits.begin(), u'0');
    text += digits;
}

// The numeric subset of the Windows date and time pictures: y, M, d, h, H,
// m, s in runs of one or two (yyyy: four-digit year), text in single quotes.
std::u16string expandPicture(const SystemTime& time, const char16_t* picture) {
    std::u16string text;
    for (const char16_t* p = picture; *p;) {
        if (*p == u'\'') {
            // Quoted text is copied without its quotes; a missing closing quote takes the rest of
            // the picture.
            for (++p; *p && *p != u'\''; ++p)
                text.push_back(*p);
            if (*p)
                ++p;
            continue;
        }
        const char16_t letter = *p;
        std::size_t run = 0;
        while (p[run] == letter)
            ++run;
        // Runs longer than two count as two, so "MMM" gives a two-digit number and not a month
        // name.
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (letter) {
        case u'y':
            // For 2005, "yyyy" gives 2005, "yy" gives 05 and "y" gives 5.
            if (run >= 3)
                appendNumber(text, time.year, 4);
            else
                appendNumber(text, time.year % 100, width);
            break;
        case u'M': appendNumber(text, time.month, width); break;
        case u'd': appendNumber(text, time.day, width); break;
        // Both letters give the 24-hour clock.
        case u'h':
        case u'H': appendNumber(text, time.hour, width); break;
        case u'm': appendNumber(text, time.minute, width); break;
        case u's': appendNumber(text, time.second, width); break;
        // Separators and unknown letters are copied as they stand, the whole run at once.
        default: text.append(run, letter); break;
        }
        p += run;
    }
    return text;
}

bool fitPicture(const SystemTime& time, const char16_t* picture, std::size_t capacity, std::u16string& text) {
    if (!picture)
        return false;
    std::u16string expanded = expandPicture(time, picture);
    // text stays unchanged when the result does not fit: "HH:mm" needs a capacity of 6.
    if (expanded.size() >= capacity)
        return false;
    text = std::move(expanded);
    return true;
}

} // namespace

bool systemTimeToFileTime(const SystemTime& time, uint64_t& ticks) {
    // The order matters: the month is checked before daysInMonth uses it. dayOfWeek is neither
    // checked nor used.
    if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > daysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 || time.second > 59 ||
        time.milliseconds > 999)
        return false;
    const int64_t days = daysFromCivil(time.year, time.month, time.day);
    const int64_t seconds = days * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
    // Days are not negative from 1601 on, so the cast keeps the value. 1970-01-01 is day 134774,
    // or 116444736000000000 ticks.
    ticks = static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(time.milliseconds) * 10000;
    return true;
}

bool fileTimeToSystemTime(uint64_t ticks, SystemTime& time) {
    // Values with the top bit set are refused; time is written only after both range checks pass.
    if (ticks >= 0x8000000000000000ull)
        return false;
    const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond);
    const int64_t days = seconds / kSecondsPerDay;
    const int64_t secondOfDay = seconds % kSecondsPerDay;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    if (year > 30827)
        return false;
    time.year = static_cast<uint16_t>(year);
    time.month = static_cast<uint16_t>(month);
    time.day = static_cast<uint16_t>(day);
    time.dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    time.hour = static_cast<uint16_t>(secondOfDay / 3600);
    time.minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    time.second = static_cast<uint16_t>(secondOfDay % 60);
    // Ticks below a millisecond are dropped, so a round trip can return a slightly smaller value.
    time.milliseconds = static_cast<uint16_t>(ticks / 10000 % 1000);
    return true;
}

bool formatDatePicture(const SystemTime& time, const char16_t* picture, std::size_t capacity, std::u16string& text) {
    return fitPicture(time, picture, capacity, text);
}

bool formatTimePicture24(const SystemTime& time, const char16_t* picture, std::size_t capacity,
                         std::u16string& text) {
    // Shares the date expander, so date letters in a time picture are expanded as well.
    return fitPicture(time, picture, capacity, text);
}

} // namespace wqim::platform
