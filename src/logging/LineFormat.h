// The layout of one log line. What it shows of the texts it is given (caller
// text folded, masked and made visible) is in ShownText.h.
//
//   time stamp | [LEVEL] | process | source | module | component | tag1 | tag2 | thread | message
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "logging/LogRecord.h"

namespace mira {

// Between the columns of every line a target writes.
extern const std::u16string kLineSeparator;

// The columns of a line before its message.
struct LinePieces {
    uint64_t timeMs = 0;
    LogLevel shownLevel = kLevelInfo;
    const RecordColumns* columns = nullptr;
    const char16_t* tag1 = u"";
    const char16_t* tag2 = u"";
    uint32_t threadId = 0;
};

// Appends the line up to its message, the separator before it included.
void appendLinePrefix(std::u16string& line, const LinePieces& pieces, const std::u16string& separator);

// The four context columns as a line shows them, each followed by the
// separator " | ": what RecordColumns::laidOut holds.
std::u16string layOutColumns(const RecordColumns& columns);

// Local date and time in the C library's "%x %X", then ":" and three digits
// of milliseconds: 03/07/24 09:05:33:042. timeMs 0 is now; recordTime
// receives the time in whole seconds.
std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime);

// The calling thread's id, and in decimal.
uint32_t lineThreadId();
std::u16string threadIdText();

// The time a record takes when it is made, in milliseconds since
// 1970-01-01 UTC.
uint64_t lineClockNowMs();

// Where the current time and thread id come from; tests pin them.
struct LineClock {
    uint64_t (*nowMs)();     // milliseconds since 1970-01-01 UTC
    uint32_t (*threadId)();
};
void setLineClock(const LineClock& clock);
void resetLineClock();

} // namespace mira
