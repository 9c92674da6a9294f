#include "host/LogSlots.h"

#include "installlog/InstallLogSink.h"

namespace wqim {
namespace {
// A plain process-wide variable: the host calls the exports one at a time.
HostLogCallback slot = &installLogSink;
} // namespace

HostLogCallback logCallbackSlot() { return slot; }
void setLogCallbackSlot(HostLogCallback callback) { slot = callback; }

} // namespace wqim
