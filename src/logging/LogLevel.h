// Severity of a record. Levels are ordered by their numbers; a target writes
// a record whose level is at least its threshold.
#pragma once
#include <cstdint>

namespace mira {

using LogLevel = int32_t;

constexpr LogLevel kLevelTrace = 10;
constexpr LogLevel kLevelDebug = 20;
constexpr LogLevel kLevelInfo = 30;
constexpr LogLevel kLevelWarn = 40;
constexpr LogLevel kLevelError = 50;
constexpr LogLevel kLevelFatal = 60;
constexpr LogLevel kLevelNone = 70;

// The name written in a line: "TRACE" ... "NONE", "ALL" for any other number.
const char16_t* levelName(LogLevel level);

} // namespace mira
