// The context's own lines: INFO, "WQIM", "ApplicationContext", through the
// log callback slot; nothing when the slot is empty.
#pragma once
#include "host/LogCallbackSlot.h"

namespace wqim {

template <typename... Args>
void logContext(const char16_t* format, Args... args) {
    logCallbackSlot().send(WQIM_LEVEL_INFO, u"WQIM", u"ApplicationContext", format, args...);
}

} // namespace wqim
