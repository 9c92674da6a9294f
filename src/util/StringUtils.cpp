#include "util/StringUtils.h"

#include <cstring>
#include <new>

#include "platform/Errors.h"
#include "util/Format.h"
#include "platform/Unicode.h"
#include "util/UtilityLog.h"

namespace wqim::StringUtils {
namespace {
constexpr const char16_t* kComponent = u"StringUtils";

int errorCode(uint32_t code) { return static_cast<int>(code); }
} // namespace

// The portable converter cannot fail on text: ill-formed sequences become
// U+FFFD. What is left is a missing input, reported with the code a
// platform converter gives for it, and running out of memory.
bool convertNativeToUTF8(const char16_t* text, std::string& utf8) {
    if (!text) {
        logUtility(WQIM_LEVEL_WARN, kComponent, u"Failed to convert WideCharToMultiByte. ErrorCode::%d",
                   errorCode(platform::kErrorInvalidParameter));
        return false;
    }
    try {
        utf8 = unicode::utf16ToUtf8(text, unicode::length(text));
    } catch (const std::bad_alloc&) {
        logUtility(WQIM_LEVEL_WARN, kComponent, u"Error allocating memory while converting Native string to UTF8 string");
        return false;
    }
    return true;
}

bool convertUTF8ToNative(const char* text, std::u16string& wide) {
    if (!text) {
        logUtility(WQIM_LEVEL_WARN, kComponent, u"Failed to convert MultiByteToWideChar. ErrorCode::%d",
                   errorCode(platform::kErrorInvalidParameter));
        return false;
    }
    try {
        wide = unicode::utf8ToUtf16(text, std::strlen(text));
    } catch (const std::bad_alloc&) {
        logUtility(WQIM_LEVEL_WARN, kComponent, u"Error allocating memory while converting UTF8 string to Native string");
        return false;
    }
    return true;
}

std::u16string intToNativeString(int32_t value) { return formatWide(u"%d", value); }

void int64ToNativeString(int64_t value, std::u16string& text) { text = formatWide(u"%I64d", value); }

// The formatter rather than a stream, so that both platforms print the same.
void doubleToNativeString(double value, std::u16string& text) { text = formatWide(u"%g", value); }

} // namespace wqim::StringUtils
