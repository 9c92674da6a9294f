#include "platform/LocalTime.h"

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
    const std::size_t written = std::wcsftime(buffer.data(), capacity, wide(format), &time);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), written);
}

} // namespace wqim::platform
