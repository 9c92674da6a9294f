#include "util/UtilityLog.h"

namespace wqim {
namespace {
// A plain process-wide variable: the host calls the exports one at a time.
HostLogCallback sink = nullptr;
} // namespace

HostLogCallback utilityLogSink() { return sink; }
void setUtilityLogSink(HostLogCallback callback) { sink = callback; }

} // namespace wqim
