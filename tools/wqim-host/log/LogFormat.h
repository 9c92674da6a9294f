// The message of a log callback: its printf-style wide format expanded with
// its arguments by the library's own formatter (src/util/Format.h, the
// conventions of the Windows C run time on every platform) and cut where a
// record of Install.log cuts it, so that the tool shows a line as the log
// would hold it.
#pragma once
#include <cstdarg>
#include <string>

#include "wqim.h"

namespace wqimhost {

std::string formatLogMessage(const wqim_char_t* format, va_list args);

} // namespace wqimhost
