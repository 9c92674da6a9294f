#include "logging/LogTargetBase.h"

namespace mira {

// The switch files are not looked for yet: every target starts at INFO.
void LogTargetBase::readLevelSwitches() { threshold = kLevelInfo; }

} // namespace mira
