#include "host/LogSlots.h"

#include <atomic>

#include "installlog/InstallLogSink.h"

namespace wqim {
namespace {
// Set by the exports in their turn, read on every thread that logs.
std::atomic<HostLogCallback> slot{&installLogSink};
} // namespace

HostLogCallback logCallbackSlot() { return slot.load(); }
void setLogCallbackSlot(HostLogCallback callback) { slot.store(callback); }

} // namespace wqim
