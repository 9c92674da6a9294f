#include "host/LogSlots.h"

#include "installlog/InstallLogSink.h"

namespace wqim {
namespace {
// Plain process-wide variables: the host calls the exports one at a time.
HostLogCallback slot = &installLogSink;
HostLogCallback sink = nullptr;
} // namespace

HostLogCallback logCallbackSlot() { return slot; }
void setLogCallbackSlot(HostLogCallback callback) { slot = callback; }

HostLogCallback utilityLogSink() { return sink; }
void setUtilityLogSink(HostLogCallback callback) { sink = callback; }

} // namespace wqim
