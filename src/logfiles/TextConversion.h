// The logging framework's own text conversions. Unlike the utility
// conversions they log nothing: they run inside the logging path.
#pragma once
#include <cstdint>
#include <string>

namespace mira {

// Both read up to the terminator; invalid sequences become U+FFFD. A null
// input fails, leaving the output unchanged.
bool wideToUtf8(const char16_t* text, std::string& utf8);
bool utf8ToWide(const char* text, std::u16string& wide);

// Decimal, with a minus sign for negative values and no grouping.
std::u16string intToText(int32_t value);

} // namespace mira
