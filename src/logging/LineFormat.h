// The layout of one log line. What it shows of the texts it is given (caller
// text folded, masked and made visible) is in ShownText.h.
//
//   time stamp | [LEVEL] | process | source | module | component | tag1 | tag2 | thread | message
#pragma once
#include <cstdint>
#include <string>

#include "logging/LogRecord.h"

namespace mira {

// Appends the record's line, without line end, at the time the record
// shows, on the calling thread.
void appendLine(std::u16string& line, const LogRecord& record, const std::u16string& separator);

// Local date and time in the C library's "%x %X", then ":" and three digits
// of milliseconds: 03/07/24 09:05:33:042. timeMs 0 is now; recordTime
// receives the time in whole seconds.
std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime);

// The calling thread's id in decimal.
std::u16string threadIdText();

// The time a record takes when it is first laid out, in milliseconds
// since 1970-01-01 UTC.
uint64_t lineClockNowMs();

// Where the current time and thread id come from; tests pin them.
struct LineClock {
    uint64_t (*nowMs)();     // milliseconds since 1970-01-01 UTC
    uint32_t (*threadId)();
};
void setLineClock(const LineClock& clock);
void resetLineClock();

} // namespace mira
