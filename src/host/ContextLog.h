// The context's own lines: INFO, "WQIM", "ApplicationContext", through the
// log callback slot; nothing when the slot is empty.
#pragma once
#include "host/LogSlots.h"

namespace wqim {

template <typename... Args>
void logContext(const char16_t* format, Args... args) {
    auto text = [](const char16_t* s) { return reinterpret_cast<const wqim_char_t*>(s); };
    if (const HostLogCallback slot = logCallbackSlot())
        slot(WQIM_LEVEL_INFO, text(u"WQIM"), text(u"ApplicationContext"), text(u""), text(u""), text(format), args...);
}

} // namespace wqim
