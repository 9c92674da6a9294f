#include "util/Decimal.h"

namespace wqim {

void appendDecimal(std::u16string& text, int64_t value) {
    // Through the unsigned magnitude, so that the smallest value negates.
    uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char16_t digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        text.push_back(u'-');
    while (count > 0)
        text.push_back(digits[--count]);
}

} // namespace wqim
