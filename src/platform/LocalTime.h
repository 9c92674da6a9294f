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

} // namespace wqim::platform
