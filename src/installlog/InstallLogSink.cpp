#include "installlog/InstallLogSink.h"

#include "installlog/InstallLog.h"
#include "util/HostText.h"
#include "util/ProcessLock.h"

namespace wqim {
namespace {
InstallLog* current = nullptr;
} // namespace

InstallLog* currentInstallLog() { return current; }
void setCurrentInstallLog(InstallLog* log) { current = log; }

int32_t WQIM_CDECL installLogSink(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                                  const wqim_char_t*, const wqim_char_t* extra2,
                                  const wqim_char_t* format, ...) {
    try {
        // The pointer is read under the lock that its owner holds while it
        // clears it and destroys the log, so a line from another thread never
        // reaches a log that is being destroyed.
        ProcessLockGuard guard;
        InstallLog* log = current;
        if (!log)
            return 1;
        va_list args;
        va_start(args, format);
        {
            // One record, formatted once: written, then counted as it shows.
            const mira::LogRecord record =
                log->record(level, {u16Text(module), u16Text(component), u16Text(extra2)}, u16Text(format), &args);
            log->write(record);
            log->count(record);
        }
        va_end(args);
        return 0;
    } catch (...) {
        return 1;  // a log line never takes the caller down
    }
}

} // namespace wqim
