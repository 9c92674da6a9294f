/*
 * Converts between seconds, calendar fields and file time ticks, and formats times as text.
 * SystemTime is turned into the Win32 SYSTEMTIME and back by toWin32 and fromWin32, which the
 * other functions call around each API call. The date and time pictures share formatPicture and
 * differ only in the function and flag they pass. Local time comes from localCalendarTime and
 * localSystemTime; the tick conversions apply no time zone.
 */
#include "platform/LocalTime.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/windows/WideText.h"

namespace wqim::platform {

bool localCalendarTime(int64_t seconds, std::tm& time) {
    const __time64_t value = seconds;
    return _localtime64_s(&time, &value) == 0;
}

std::u16string formatCalendarTime(const std::tm& time, const char16_t* format, std::size_t capacity) {
    if (capacity == 0)
        return {};
    std::vector<wchar_t> buffer(capacity);
    // The capacity includes the closing NUL, but the count returned does not. A result that does
    // not fit gives 0, and so an empty string.
    const std::size_t written = std::wcsftime(buffer.data(), capacity, wide(format), &time);
    // The cast relies on wchar_t being 16 bits wide on Windows.
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), written);
}

namespace {

SYSTEMTIME toWin32(const SystemTime& time) {
    SYSTEMTIME st{};
    st.wYear = time.year;
    st.wMonth = time.month;
    st.wDayOfWeek = time.dayOfWeek;
    st.wDay = time.day;
    st.wHour = time.hour;
    st.wMinute = time.minute;
    st.wSecond = time.second;
    st.wMilliseconds = time.milliseconds;
    return st;
}

SystemTime fromWin32(const SYSTEMTIME& st) {
    SystemTime time;
    time.year = st.wYear;
    time.month = st.wMonth;
    time.dayOfWeek = st.wDayOfWeek;
    time.day = st.wDay;
    time.hour = st.wHour;
    time.minute = st.wMinute;
    time.second = st.wSecond;
    time.milliseconds = st.wMilliseconds;
    return time;
}

} // namespace

SystemTime localSystemTime() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return fromWin32(st);
}

bool systemTimeToFileTime(const SystemTime& time, uint64_t& ticks) {
    const SYSTEMTIME st = toWin32(time);
    FILETIME ft{};
    // Fails for fields that form no valid date; the day of the week is ignored.
    if (!SystemTimeToFileTime(&st, &ft))
        return false;
    // Widened before the shift, since a 32-bit value cannot be shifted by 32. A high half of 1 and
    // a low half of 2 give 0x100000002.
    ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return true;
}

bool fileTimeToSystemTime(uint64_t ticks, SystemTime& time) {
    FILETIME ft{};
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME st{};
    // Ticks of 2^63 or more are refused, and time then stays unchanged.
    if (!FileTimeToSystemTime(&ft, &st))
        return false;
    time = fromWin32(st);
    return true;
}

namespace {

// GetDateFormatW and GetTimeFormatW take the same arguments.
using PictureFunction = int(WINAPI*)(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int);

bool formatPicture(PictureFunction function, DWORD flags, const SystemTime& time, const char16_t* picture,
                   std::size_t capacity, std::u16string& text) {
    // A size of 0 would make the API return the length needed and write nothing, and a size above
    // 0x7FFFFFFF would not fit its int parameter.
    if (capacity == 0 || capacity > 0x7FFFFFFF)
        return false;
    const SYSTEMTIME st = toWin32(time);
    std::vector<wchar_t> buffer(capacity, L'\0');
    // 0 also covers a text that does not fit in capacity characters with its NUL; nothing is cut
    // short.
    if (function(LOCALE_USER_DEFAULT, flags, &st, wide(picture), buffer.data(), static_cast<int>(capacity)) == 0)
        return false;
    text = fromWide(buffer.data());
    return true;
}

} // namespace

bool formatDatePicture(const SystemTime& time, const char16_t* picture, std::size_t capacity, std::u16string& text) {
    return formatPicture(&GetDateFormatW, 0, time, picture, capacity, text);
}

bool formatTimePicture24(const SystemTime& time, const char16_t* picture, std::size_t capacity,
                         std::u16string& text) {
    // The flag forces a 24-hour clock whatever the user's locale prefers.
    return formatPicture(&GetTimeFormatW, TIME_FORCE24HOURFORMAT, time, picture, capacity, text);
}

} // namespace wqim::platform
