// The log callback slot: the process-wide callback through which the
// library's own lines go. (The utility components' sink is util/UtilityLog.h.)
#pragma once
#include "wqim.h"

namespace wqim {

// Holds installLogSink at load and after every workflow end.
HostLogCallback logCallbackSlot();
void setLogCallbackSlot(HostLogCallback callback);

} // namespace wqim
