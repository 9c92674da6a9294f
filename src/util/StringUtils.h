// Conversions between UTF-16 and UTF-8 text and number formatting.
// Failures are logged through the utility log sink ("StringUtils") and leave
// the out-parameter unchanged.
#pragma once
#include <cstdint>
#include <string>

namespace wqim::StringUtils {

// Reads up to the first terminator; a null input fails.
bool convertNativeToUTF8(const char16_t* text, std::string& utf8);
bool convertUTF8ToNative(const char* text, std::u16string& wide);

std::u16string intToNativeString(int32_t value);
void int64ToNativeString(int64_t value, std::u16string& text);
// printf's general form with 6 significant digits, classic locale.
void doubleToNativeString(double value, std::u16string& text);

} // namespace wqim::StringUtils
