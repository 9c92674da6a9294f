#include "util/StringUtils.h"

#include <cstring>
#include <new>

#include "platform/Errors.h"
#include "platform/Unicode.h"
#include "util/Format.h"
#include "util/UtilityLog.h"

namespace wqim::StringUtils {
namespace {
constexpr const char16_t* kComponent = u"StringUtils";

int errorCode(uint32_t code) { return static_cast<int>(code); }

// The two lines a conversion logs when it fails.
struct ConversionLines {
    const char16_t* noInput;
    const char16_t* noMemory;
};

// The portable converter cannot fail on text: ill-formed sequences become
// U+FFFD. What is left is a missing input, reported with the code a
// platform converter gives for it, and running out of memory.
template <typename CharT, typename Text, typename Convert>
bool convertLogged(const CharT* text, Text& out, const ConversionLines& lines, Convert convert) {
    if (!text) {
        logUtility(WQIM_LEVEL_WARN, kComponent, lines.noInput, errorCode(platform::kErrorInvalidParameter));
        return false;
    }
    try {
        out = convert(text);
    } catch (const std::bad_alloc&) {
        logUtility(WQIM_LEVEL_WARN, kComponent, lines.noMemory);
        return false;
    }
    return true;
}

} // namespace

bool convertNativeToUTF8(const char16_t* text, std::string& utf8) {
    return convertLogged(text, utf8,
                         {u"Failed to convert WideCharToMultiByte. ErrorCode::%d",
                          u"Error allocating memory while converting Native string to UTF8 string"},
                         [](const char16_t* wide) { return unicode::utf16ToUtf8(wide, unicode::length(wide)); });
}

bool convertUTF8ToNative(const char* text, std::u16string& wide) {
    return convertLogged(text, wide,
                         {u"Failed to convert MultiByteToWideChar. ErrorCode::%d",
                          u"Error allocating memory while converting UTF8 string to Native string"},
                         [](const char* utf8) { return unicode::utf8ToUtf16(utf8, std::strlen(utf8)); });
}

std::u16string intToNativeString(int32_t value) { return formatWide(u"%d", value); }

void int64ToNativeString(int64_t value, std::u16string& text) { text = formatWide(u"%I64d", value); }

// The formatter rather than a stream, so that both platforms print the same.
void doubleToNativeString(double value, std::u16string& text) { text = formatWide(u"%g", value); }

} // namespace wqim::StringUtils
