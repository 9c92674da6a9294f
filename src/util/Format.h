// printf-style formatting with the conventions of the Windows C run time,
// the same on every platform:
//   in a wide format   %s, %ls, %ws take a UTF-16 string; %S, %hs a narrow (UTF-8) one;
//                      %c takes a UTF-16 unit, %C and %hc a narrow char;
//   in a narrow format %s, %hs take a narrow string; %S, %ls, %ws a UTF-16 one;
//                      %c takes a char, %C and %lc a UTF-16 unit.
// Integers (d i u o x X) take the length modifiers h, hh, l (32 bits), ll,
// I64, I32, I, z, t, j; floating conversions e E f F g G a A; %p; flags
// "-+ #0", width and precision with "*". "%n" writes nothing. A null string
// argument prints "(null)". Output is cut after maxLength units.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

namespace wqim {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

std::u16string formatWideV(const char16_t* format, va_list args, std::size_t maxLength = kNoLimit);
std::string formatNarrowV(const char* format, va_list args, std::size_t maxLength = kNoLimit);

std::u16string formatWide(const char16_t* format, ...);
std::string formatNarrow(const char* format, ...);

} // namespace wqim
