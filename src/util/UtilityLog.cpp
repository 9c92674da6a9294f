#include "util/UtilityLog.h"

#include <atomic>

namespace wqim {
namespace {
// Set by the exports and the install log, read on every thread that logs.
std::atomic<HostLogCallback> sink{nullptr};
} // namespace

HostLogCallback utilityLogSink() { return sink.load(); }
void setUtilityLogSink(HostLogCallback callback) { sink.store(callback); }

} // namespace wqim
