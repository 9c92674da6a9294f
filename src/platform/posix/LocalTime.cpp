#include "platform/LocalTime.h"

#include <cwchar>
#include <vector>

namespace wqim::platform {

bool localCalendarTime(int64_t seconds, std::tm& time) {
    const time_t value = static_cast<time_t>(seconds);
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
    const std::size_t written = std::wcsftime(buffer.data(), capacity, wideFormat.c_str(), &time);
    std::u16string text;
    text.reserve(written);
    for (std::size_t i = 0; i < written; ++i) {
        const auto c = static_cast<uint32_t>(buffer[i]);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            text.push_back(u'\xFFFD');
        }
    }
    if (text.size() >= capacity)
        return {};
    return text;
}

} // namespace wqim::platform
