// Lines of the utility components, sent through the utility log sink with
// the module tag "MIRAUtils".
#pragma once
#include <cstdint>

#include "util/HostText.h"

namespace wqim {

// Empty at load; filled and emptied by the install log, or by the host.
HostLogCallback utilityLogSink();
void setUtilityLogSink(HostLogCallback callback);

// Arguments follow the wide printf conventions: pass text as const char16_t*.
template <typename... Args>
void logUtility(int32_t level, const char16_t* component, const char16_t* format, Args... args) {
    const HostLogCallback sink = utilityLogSink();
    if (!sink)
        return;
    sink(level, hostText(u"MIRAUtils"), hostText(component), hostText(u""), hostText(u""), hostText(format), args...);
}

} // namespace wqim
