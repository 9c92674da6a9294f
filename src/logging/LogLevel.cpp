/*
 * Turns a level into its name by exact match; a number between two levels, such as 35, gives
 * "ALL".
 */
#include "logging/LogLevel.h"

namespace mira {

const char16_t* levelName(LogLevel level) {
    switch (level) {
    case kLevelTrace: return u"TRACE";
    case kLevelDebug: return u"DEBUG";
    case kLevelInfo: return u"INFO";
    case kLevelWarn: return u"WARN";
    case kLevelError: return u"ERROR";
    case kLevelFatal: return u"FATAL";
    case kLevelNone: return u"NONE";
    default: return u"ALL";
    }
}

} // namespace mira
