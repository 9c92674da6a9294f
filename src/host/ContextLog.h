// The context's own lines: INFO, "WQIM", "ApplicationContext", through the
// log callback slot; nothing when the slot is empty.
#pragma once
#include "host/LogSlots.h"
#include "util/HostText.h"

namespace wqim {

template <typename... Args>
void logContext(const char16_t* format, Args... args) {
    if (const HostLogCallback slot = logCallbackSlot())
        slot(WQIM_LEVEL_INFO, hostText(u"WQIM"), hostText(u"ApplicationContext"), hostText(u""), hostText(u""),
             hostText(format), args...);
}

} // namespace wqim
