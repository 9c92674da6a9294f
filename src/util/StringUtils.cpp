#include "util/StringUtils.h"

#include "platform/Errors.h"
#include "platform/Unicode.h"
#include "util/Decimal.h"
#include "util/Format.h"
#include "util/UtilityLog.h"

namespace wqim::StringUtils {
namespace {
constexpr const char16_t* kComponent = u"StringUtils";

// The two lines a conversion logs when it fails.
struct FailureLines {
    const char16_t* noInput;
    const char16_t* noMemory;
};
constexpr FailureLines kToUtf8Lines{u"Failed to convert WideCharToMultiByte. ErrorCode::%d",
                                    u"Error allocating memory while converting Native string to UTF8 string"};
constexpr FailureLines kToUtf16Lines{u"Failed to convert MultiByteToWideChar. ErrorCode::%d",
                                     u"Error allocating memory while converting UTF8 string to Native string"};

// The portable converter cannot fail on text: ill-formed sequences become
// U+FFFD. What is left is a missing input, reported with the code a
// platform converter gives for it, and running out of memory.
void logFailure(const FailureLines& lines, unicode::ConversionFailure failure) {
    if (failure == unicode::ConversionFailure::kNoInput)
        logUtility(WQIM_LEVEL_WARN, kComponent, lines.noInput, static_cast<int>(platform::kErrorInvalidParameter));
    else
        logUtility(WQIM_LEVEL_WARN, kComponent, lines.noMemory);
}

} // namespace

bool convertNativeToUTF8(const char16_t* text, std::string& utf8) {
    return unicode::toUtf8(text, utf8, [](unicode::ConversionFailure f) { logFailure(kToUtf8Lines, f); });
}

bool convertUTF8ToNative(const char* text, std::u16string& wide) {
    return unicode::toUtf16(text, wide, [](unicode::ConversionFailure f) { logFailure(kToUtf16Lines, f); });
}

std::u16string intToNativeString(int32_t value) { return decimalText(value); }

void int64ToNativeString(int64_t value, std::u16string& text) { text = decimalText(value); }

// The formatter rather than a stream, so that both platforms print the same.
void doubleToNativeString(double value, std::u16string& text) { text = formatWide(u"%g", value); }

} // namespace wqim::StringUtils
