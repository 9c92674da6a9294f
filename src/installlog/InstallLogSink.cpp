#include "installlog/InstallLogSink.h"

#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "util/ProcessLock.h"

namespace wqim {

int32_t WQIM_CDECL installLogSink(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                                  const wqim_char_t*, const wqim_char_t* extra2,
                                  const wqim_char_t* format, ...) {
    try {
        // The pointer is read under the lock that its owner holds while it
        // clears it and destroys the log, so a line from another thread never
        // reaches a log that is being destroyed.
        ProcessLockGuard guard;
        InstallLog* log = ApplicationContext::installLogPointer();
        if (!log)
            return 1;
        auto text = [](const wqim_char_t* s) { return reinterpret_cast<const char16_t*>(s); };
        va_list args;
        va_start(args, format);
        va_list countArgs;
        va_copy(countArgs, args);
        log->writeRecord(level, text(module), text(component), text(extra2), text(format), &args);
        log->countLine(level, text(format), &countArgs);
        va_end(countArgs);
        va_end(args);
        return 0;
    } catch (...) {
        return 1;  // a log line never takes the caller down
    }
}

} // namespace wqim
