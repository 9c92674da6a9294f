#include "util/UtilityLog.h"

namespace wqim {
namespace {
// Set by the exports and the install log, read on every thread that logs.
LogSlot sink{nullptr};
} // namespace

LogSlot& utilityLogSink() { return sink; }

} // namespace wqim
