// The layout of one log line and the two protections applied to its message:
// a message carrying a signed token is replaced as a whole, and the values of
// credential elements are replaced by "****".
//
//   time stamp | [LEVEL] | process | source | module | component | tag1 | tag2 | thread | message
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "logging/LogLevel.h"

namespace mira {

// Replaces a whole message that carries a signed token.
extern const char16_t kTokenNotice[];

// The element names whose values are masked, in lower case.
const std::vector<std::u16string>& defaultCredentialKeys();

// The finished line, without line end. timeMs: milliseconds since 1970-01-01
// UTC, 0 for now. Absent columns are empty. recordTime receives the record's
// time in whole seconds.
std::u16string formatRecord(uint64_t timeMs, LogLevel level, const char16_t* process, const char16_t* source,
                            const char16_t* module, const char16_t* component, const char16_t* tag1,
                            const char16_t* tag2, const std::u16string& message, const std::u16string& separator,
                            const std::vector<std::u16string>& credentialKeys, int64_t& recordTime);

// The same line appended to line, whose storage a caller may reuse from one
// record to the next.
void formatRecordInto(std::u16string& line, uint64_t timeMs, LogLevel level, const char16_t* process,
                      const char16_t* source, const char16_t* module, const char16_t* component,
                      const char16_t* tag1, const char16_t* tag2, const std::u16string& message,
                      const std::u16string& separator, const std::vector<std::u16string>& credentialKeys,
                      int64_t& recordTime);

// Local date and time in the C library's "%x %X", then ":" and three digits
// of milliseconds: 03/07/24 09:05:33:042.
std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime);

// The calling thread's id in decimal.
std::u16string threadIdText();

// True when the message holds "eyJ" and, from there on, ".eyJ".
bool carriesToken(const std::u16string& message);

// The message as a record shows it: the whole notice for a message that
// carries a token (token tells), else the message with credentials masked.
std::u16string protectMessage(const std::u16string& message, const std::vector<std::u16string>& credentialKeys,
                              bool& token);

// The value of every element named by a key (any ASCII letter case, with or
// without attributes) becomes "****"; tags and empty values stay as written.
std::u16string maskCredentials(std::u16string message, const std::vector<std::u16string>& credentialKeys);

// Where the current time and thread id come from; tests pin them.
struct LineClock {
    uint64_t (*nowMs)();     // milliseconds since 1970-01-01 UTC
    uint32_t (*threadId)();
};
void setLineClock(const LineClock& clock);
void resetLineClock();

} // namespace mira
