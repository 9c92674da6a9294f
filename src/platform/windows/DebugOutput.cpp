/*
 * Sends UTF-16 text to the debugger through OutputDebugStringW, which reads up to a terminating
 * null.
 */
#include "platform/DebugOutput.h"

#include <windows.h>

#include <string>

#include "platform/windows/WideText.h"

namespace wqim::platform {

bool debugOutputEnabled() { return true; }

void writeDebugOutput(const char16_t* text) { OutputDebugStringW(wide(text)); }

// The line and its newline are two calls, so another thread's output can land between them.
void writeDebugOutputLine(const char16_t* line) {
    OutputDebugStringW(wide(line));
    OutputDebugStringW(L"\n");
}

void emitDebugOutputLine(const char16_t* line, std::size_t length) {
    // The debugger output takes terminated text only.
    writeDebugOutputLine(std::u16string(line, length).c_str());
}

} // namespace wqim::platform
