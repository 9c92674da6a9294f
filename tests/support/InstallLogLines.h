// Lines into an InstallLog with their arguments, as the variadic callers of
// the library hand them over.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "installlog/InstallLog.h"

namespace wqim::test {

// Counted for the summary, not written.
inline void count(InstallLog& log, int32_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    log.countLine(level, format, &args);
    va_end(args);
}

} // namespace wqim::test
