// The log callback slot: the library's own lines and the backend's go
// through it.
#pragma once
#include "util/LogSlot.h"

namespace wqim {

// Holds installLogSink at load and after every workflow end.
LogSlot& logCallbackSlot();

} // namespace wqim
