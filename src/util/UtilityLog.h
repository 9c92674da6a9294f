// The utility log sink: the lines of the utility components go through it
// with the module tag "MIRAUtils".
#pragma once
#include <cstdint>

#include "util/LogSlot.h"

namespace wqim {

// Empty at load; filled and emptied by the install log, or by the host.
LogSlot& utilityLogSink();
// The install log's way to fill and empty it.
inline void setUtilityLogSink(HostLogCallback callback) { utilityLogSink().set(callback); }

template <typename... Args>
void logUtility(int32_t level, const char16_t* component, const char16_t* format, Args... args) {
    utilityLogSink().send(level, u"MIRAUtils", component, format, args...);
}

} // namespace wqim
