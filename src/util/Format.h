// printf-style formatting with the conventions of the Windows C run time,
// the same on every platform:
//   in a wide format   %s, %ls, %ws take a UTF-16 string; %S, %hs a narrow (UTF-8) one;
//                      %c takes a UTF-16 unit, %C and %hc a narrow char;
//   in a narrow format %s, %hs take a narrow string; %S, %ls, %ws a UTF-16 one;
//                      %c takes a char, %C and %lc a UTF-16 unit.
// Text of the other encoding is converted (ill-formed sequences become
// U+FFFD). A null string argument prints "(null)". A string's precision
// counts output units, never splits a character and reads the argument no
// further than it needs. The "0" flag pads strings and characters with
// zeros, as it pads numbers (%05s of "A" is "0000A").
//
// Integers (d i u o x X) take the length modifiers hh, h, l, ll, I64, I32,
// I, z, t, j. Format strings are written for Windows, where long has 32
// bits, so l reads a 32-bit value on every platform: pass int32_t for %ld
// and int64_t for %lld or %I64d. I, z and t read a pointer-sized value.
// Precision 0 prints the value 0 as no characters, and "#" puts a 0 before
// nonzero octal values only, so %#.0o of 0 prints nothing either.
//
// Floating conversions e E f F g G a A print the digits the C library
// prints (exact, correctly rounded), with the flags "-+ #0", width and
// precision. %a and %A without a precision print all 13 hexadecimal digits
// of the mantissa (%a of 1.0 is "0x1.0000000000000p+0"). Infinities and
// NaNs print as the GNU C library does: "inf", "-inf", "nan", "-nan"
// ("INF", "NAN" for E F G A), padded with spaces only. %#g keeps precision
// digits even when rounding carries the value into exponent form (%#.2g of
// 99.6 is "1.0e+02"). L reads a double.
//
// %p prints as the Windows C run time does: uppercase hex zero-padded to
// the pointer's width (8 digits in the 32-bit library), no "0x".
// "%n" consumes its pointer and writes nothing. An unknown conversion is
// copied as written and reads no argument; a format that ends inside a
// directive ends the output there. Widths and precisions above 65535 are
// taken as 65535. A null format gives empty text.
//
// Output is cut after exactly maxLength units, even inside a character,
// as a fixed buffer of that size would cut it.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

namespace wqim {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

std::u16string formatWideV(const char16_t* format, va_list args, std::size_t maxLength = kNoLimit);
// The same into text, which is emptied first and keeps its storage.
void formatWideV(std::u16string& text, const char16_t* format, va_list args, std::size_t maxLength = kNoLimit);
std::string formatNarrowV(const char* format, va_list args, std::size_t maxLength = kNoLimit);
void formatNarrowV(std::string& text, const char* format, va_list args, std::size_t maxLength = kNoLimit);

std::u16string formatWide(const char16_t* format, ...);

} // namespace wqim
