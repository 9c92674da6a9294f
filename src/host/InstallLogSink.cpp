#include "host/InstallLogSink.h"

#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "util/HostText.h"

namespace wqim {

int32_t WQIM_CDECL installLogSink(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                                  const wqim_char_t*, const wqim_char_t* extra2,
                                  const wqim_char_t* format, ...) {
    try {
        // The log stays open until this line is through: its context
        // closes it only once no line uses it.
        const ApplicationContext::LogUse use;
        InstallLog* log = use.log();
        if (!log)
            return 1;
        va_list args;
        va_start(args, format);
        log->writeCounted(level, {u16Text(module), u16Text(component), u16Text(extra2)}, u16Text(format), &args);
        va_end(args);
        return 0;
    } catch (...) {
        return 1;  // a log line never takes the caller down
    }
}

} // namespace wqim
