/*
 * Reads the level switches at construction and zeroes the registration count at destruction.
 */
#include "logging/LogTargetBase.h"

namespace mira {

LogTargetBase::LogTargetBase() { readLevelSwitches(); }

LogTargetBase::~LogTargetBase() { registrations = 0; }

} // namespace mira
