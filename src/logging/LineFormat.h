// The layout of one log line. What it shows of the texts it is given (caller
// text folded, masked and made visible) is in ShownText.h.
//
//   time stamp | [LEVEL] | process | source | module | component | tag1 | tag2 | thread | message
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/ShownText.h"

namespace mira {

// What one line shows besides its time stamp and thread.
struct LineRecord {
    uint64_t timeMs = 0;  // milliseconds since 1970-01-01 UTC, 0 for now
    LogLevel level = kLevelInfo;
    const char16_t* process = nullptr;  // absent columns are empty
    const char16_t* source = nullptr;
    const char16_t* module = nullptr;
    const char16_t* component = nullptr;
    const char16_t* tag1 = nullptr;
    const char16_t* tag2 = nullptr;
    std::u16string_view message;
    TextOrigin origin = TextOrigin::kCaller;
};

// The credential names whose values are masked, in every form of
// CredentialForms.h; in lower case.
const CredentialNames& defaultCredentialKeys();

// The finished line, without line end. recordTime receives the record's
// time in whole seconds.
std::u16string formatRecord(const LineRecord& record, const std::u16string& separator,
                            const CredentialNames& credentialKeys, int64_t& recordTime);

// The same line appended to line, whose storage a caller may reuse from one
// record to the next.
void formatRecordInto(std::u16string& line, const LineRecord& record, const std::u16string& separator,
                      const CredentialNames& credentialKeys, int64_t& recordTime);

// Local date and time in the C library's "%x %X", then ":" and three digits
// of milliseconds: 03/07/24 09:05:33:042.
std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime);

// The calling thread's id in decimal.
std::u16string threadIdText();

// Where the current time and thread id come from; tests pin them.
struct LineClock {
    uint64_t (*nowMs)();     // milliseconds since 1970-01-01 UTC
    uint32_t (*threadId)();
};
void setLineClock(const LineClock& clock);
void resetLineClock();

} // namespace mira
