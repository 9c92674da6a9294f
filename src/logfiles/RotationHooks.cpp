// Stand-ins for size rotation and the environment header: the size is never
// checked, nothing is copied or removed, and no header is kept or written.
#include "logging/LogTargetDefault.h"

namespace mira {

bool LogTargetDefault::checkLogSize() { return true; }

bool LogTargetDefault::copyLogFile(const std::u16string&, const std::u16string&) { return false; }

void LogTargetDefault::removeOldLogs() {}

void LogTargetDefault::buildEnvironmentHeader() {}

void LogTargetDefault::writeEnvironmentHeader(LogLevel, const char16_t*, const char16_t*, const char16_t*,
                                              const char16_t*, const EnvironmentHeader*, bool) {
    headerPending = false;
}

} // namespace mira
