// Integers as decimal text: a minus sign for negative values, no leading
// zeros, no grouping.
#pragma once
#include <cstdint>
#include <string>

namespace wqim {

void appendDecimal(std::u16string& text, int64_t value);

inline std::u16string decimalText(int64_t value) {
    std::u16string text;
    appendDecimal(text, value);
    return text;
}

} // namespace wqim
