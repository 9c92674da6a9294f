// The debugger output of the process. On POSIX, which has none, the text
// goes to standard error, as UTF-8, only while the environment variable
// WQIM_DEBUG_OUTPUT is set to a non-empty value; otherwise it is dropped.
// There a write never waits: text that standard error does not take at once
// (a pipe nobody reads) is lost and counted, and the count is said before
// the next text that gets through.
#pragma once
#include <cstddef>

namespace wqim::platform {

// Whether written text goes anywhere; always true on Windows, where a
// debugger may attach at any time.
bool debugOutputEnabled();
void writeDebugOutput(const char16_t* text);
// A line and its line end: on Windows the line and "\n" as two outputs, on
// POSIX one write, so that a line is taken or lost whole.
void writeDebugOutputLine(const char16_t* line);
// The same for a line of length units, for a caller that asked
// debugOutputEnabled() once and writes many lines: the environment is not
// read again.
void emitDebugOutputLine(const char16_t* line, std::size_t length);

} // namespace wqim::platform
