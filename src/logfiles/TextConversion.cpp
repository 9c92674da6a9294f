/*
 * Converts text between UTF-16 and UTF-8 and writes integers in decimal; a null text returns false
 * and leaves the output as it was.
 */
#include "logfiles/TextConversion.h"

#include <cstring>

#include "platform/Unicode.h"

namespace mira {

bool wideToUtf8(const char16_t* text, std::string& utf8) {
    if (!text)
        return false;
    utf8 = wqim::unicode::utf16ToUtf8(text, wqim::unicode::length(text));
    return true;
}

bool utf8ToWide(const char* text, std::u16string& wide) {
    if (!text)
        return false;
    wide = wqim::unicode::utf8ToUtf16(text, std::strlen(text));
    return true;
}

std::u16string intToText(int32_t value) {
    // Through the unsigned magnitude, so that the smallest value negates.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Ten digits suffice for 2147483648, the largest magnitude; the sign bypasses this array.
    char16_t digits[11];
    std::size_t count = 0;
    // Runs once even for zero, giving "0"; -120 stores 0, 2, 1, which the last loop reads
    // backwards.
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::u16string text;
    if (value < 0)
        text.push_back(u'-');
    while (count > 0)
        text.push_back(digits[--count]);
    return text;
}

} // namespace mira
