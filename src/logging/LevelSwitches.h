// The threshold that switch files in the user's temp folder choose for a
// target: TRACE or DEBUG, INFO when there is none.
#pragma once
#include <string>

#include "logging/LogLevel.h"

namespace mira {

// The first switch found wins: name with its extension replaced by ".trace",
// then ".debug" (none for an empty name), then the shared "vrt.trace" and
// "vrt.debug". Read when a target is made.
LogLevel readLevelSwitches(const std::u16string& name);

} // namespace mira
