// The message of a log callback: its printf-style wide format expanded with
// its arguments, by the conventions the library documents for its callback
// (those of the Windows C run time):
//   %s %ls %ws  a wide string         %S %hs  a narrow string (UTF-8)
//   %c %lc %wc  a wide character      %C %hc  a narrow character
//   d i u o x X with no length, h, hh, l or I32: 32 bits
//               with ll, I64 or j: 64 bits; with I, z or t: pointer-sized
//   e E f F g G a A: a double (also with L)   %p: a pointer   %%: a percent sign
// Flags "-+ #0", widths and precisions (also "*") are honoured. The host's
// format is never handed to the C library: only a conversion rebuilt from
// these parts is. %n and anything unknown end the expansion: the rest of the
// format is copied as it stands and no further argument is read.
#pragma once
#include <cstdarg>
#include <string>

#include "wqim.h"

namespace wqimhost {

std::string formatLogMessage(const wqim_char_t* format, va_list args);

} // namespace wqimhost
