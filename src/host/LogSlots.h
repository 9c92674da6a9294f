// The two process-wide log callbacks: the slot through which the library's
// own lines go, and the sink of the utility components.
#pragma once
#include "wqim.h"

namespace wqim {

// Holds installLogSink at load and after every workflow end.
HostLogCallback logCallbackSlot();
void setLogCallbackSlot(HostLogCallback callback);

// Empty at load; filled and emptied by the install log, or by the host.
HostLogCallback utilityLogSink();
void setUtilityLogSink(HostLogCallback callback);

} // namespace wqim
