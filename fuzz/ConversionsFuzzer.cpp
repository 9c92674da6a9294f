// Text conversions and the formatter on arbitrary input.
//
// Input: two bytes of output limit, then text used both as UTF-8 and as
// UTF-16 and as a narrow and a wide format.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/Format.h"
#include "util/StringUtils.h"
#include "platform/Unicode.h"

namespace {

// Every argument a format can read is one of these: a valid string both as
// char and as char16_t (aligned, ending in an aligned zero unit), and any
// bits are fine as an integer or a double.
alignas(8) const char kNarrowText[] = "n\xC3\xA9\xF0\x9F\x98\x80\x80z\0\0\0";
alignas(8) const char16_t kWideText[] = u"w\u00E9\U0001F600\xD800z";

// Each directive reads at most one argument per '%' and per '*'.
constexpr int kArguments = 32;

#define WQIM_ARGS8(a, b) a, b, a, b, a, b, a, b
#define WQIM_ARGS32(a, b) WQIM_ARGS8(a, b), WQIM_ARGS8(a, b), WQIM_ARGS8(a, b), WQIM_ARGS8(a, b)

std::string narrowWith(std::size_t maxLength, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = wqim::formatNarrowV(format, args, maxLength);
    va_end(args);
    return text;
}

std::u16string wideWith(std::size_t maxLength, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = wqim::formatWideV(format, args, maxLength);
    va_end(args);
    return text;
}

// Cuts the format where it could read more arguments than are passed.
template <typename CharT>
std::basic_string<CharT> withinArgumentBudget(std::basic_string<CharT> format) {
    int budget = kArguments;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' || format[i] == '*') {
            if (--budget < 0) {
                format.resize(i);
                break;
            }
        }
    }
    return format;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

template <typename CharT, typename Format>
void checkLimit(const std::basic_string<CharT>& format, std::size_t maxLength, Format run) {
    const std::basic_string<CharT> full = run(wqim::kNoLimit, format.c_str());
    const std::basic_string<CharT> cut = run(maxLength, format.c_str());
    check(cut.size() <= maxLength);
    check(full.compare(0, cut.size(), cut) == 0);
    check(cut.size() == std::min(maxLength, full.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t maxLength = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
    data += 2;
    size -= 2;

    const std::string narrow(reinterpret_cast<const char*>(data), size);
    std::u16string wide(size / 2, u'\0');
    std::memcpy(&wide[0], data, wide.size() * 2);

    // Conversions: what comes out is well formed, so it survives the way back.
    std::u16string wideOut;
    check(wqim::StringUtils::convertUTF8ToNative(narrow.c_str(), wideOut));
    std::string narrowOut;
    check(wqim::StringUtils::convertNativeToUTF8(wideOut.c_str(), narrowOut));
    check(wqim::unicode::utf8ToUtf16(narrowOut) == wideOut);
    check(wqim::StringUtils::convertNativeToUTF8(wide.c_str(), narrowOut));
    check(wqim::unicode::utf16ToUtf8(wqim::unicode::utf8ToUtf16(narrowOut)) == narrowOut);

    // String arguments print as the converters convert them, and a precision
    // gives a prefix of that.
    const std::u16string converted = wqim::unicode::utf8ToUtf16(narrow.c_str(), std::strlen(narrow.c_str()));
    check(wideWith(wqim::kNoLimit, u"%S", narrow.c_str()) == converted);
    const std::u16string prefix = wideWith(wqim::kNoLimit, u"%.*S", static_cast<int>(maxLength % 64), narrow.c_str());
    check(prefix.size() <= maxLength % 64 && converted.compare(0, prefix.size(), prefix) == 0);
    check(narrowWith(wqim::kNoLimit, "%s", narrow.c_str()) == std::string(narrow.c_str()));

    // Any format: never reads more than it is given, and the limit cuts the
    // very text that an unlimited run produces.
    checkLimit(withinArgumentBudget(narrow), maxLength, [](std::size_t limit, const char* format) {
        return narrowWith(limit, format, WQIM_ARGS32(kNarrowText, kWideText));
    });
    checkLimit(withinArgumentBudget(wide), maxLength, [](std::size_t limit, const char16_t* format) {
        return wideWith(limit, format, WQIM_ARGS32(kWideText, kNarrowText));
    });
    return 0;
}
