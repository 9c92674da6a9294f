// The threshold that switch files in the user's temp folder choose for a
// target: TRACE or DEBUG, INFO when there is none.
#pragma once
#include <string>

#include "logging/LogLevel.h"

namespace mira {

// The switch files every target looks for; the first also keeps a log's old
// copies when it lies beside the log holding "keeplogs".
constexpr const char16_t* kSharedTraceSwitch = u"vrt.trace";
constexpr const char16_t* kSharedDebugSwitch = u"vrt.debug";

// The first switch found wins: name with its extension replaced by ".trace",
// then ".debug" (none for an empty name), then the shared "vrt.trace" and
// "vrt.debug". Read when a target is made.
LogLevel readLevelSwitches(const std::u16string& name);

} // namespace mira
