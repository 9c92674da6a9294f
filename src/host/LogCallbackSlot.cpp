#include "host/LogCallbackSlot.h"

#include "host/InstallLogSink.h"

namespace wqim {
namespace {
// Set by the exports in their turn, read on every thread that logs.
LogSlot slot{&installLogSink};
} // namespace

LogSlot& logCallbackSlot() { return slot; }

} // namespace wqim
