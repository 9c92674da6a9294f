// The context's own lines: INFO (ERROR for a start that fails), "WQIM",
// "ApplicationContext", through the log callback slot; nothing when the
// slot is empty.
#pragma once
#include "host/LogCallbackSlot.h"

namespace wqim {

template <typename... Args>
void logContext(const char16_t* format, Args... args) {
    logCallbackSlot().send(WQIM_LEVEL_INFO, u"WQIM", u"ApplicationContext", format, args...);
}

// The same at ERROR: counted for the summary when it reaches the install log.
template <typename... Args>
void logContextError(const char16_t* format, Args... args) {
    logCallbackSlot().send(WQIM_LEVEL_ERROR, u"WQIM", u"ApplicationContext", format, args...);
}

} // namespace wqim
