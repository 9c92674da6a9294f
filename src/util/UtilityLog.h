// Lines of the utility components, sent through the utility log sink with
// the module tag "MIRAUtils".
#pragma once
#include <cstdint>

#include "host/LogSlots.h"

namespace wqim {

// Arguments follow the wide printf conventions: pass text as const char16_t*.
template <typename... Args>
void logUtility(int32_t level, const char16_t* component, const char16_t* format, Args... args) {
    const HostLogCallback sink = utilityLogSink();
    if (!sink)
        return;
    auto text = [](const char16_t* s) { return reinterpret_cast<const wqim_char_t*>(s); };
    sink(level, text(u"MIRAUtils"), text(component), text(u""), text(u""), text(format), args...);
}

} // namespace wqim
