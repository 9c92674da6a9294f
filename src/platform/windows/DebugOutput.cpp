/*
 * Hands text straight to OutputDebugStringW; a line takes two calls, so another thread's output
 * can come between text and line end.
 */
#include "platform/DebugOutput.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

bool debugOutputEnabled() { return true; }

void writeDebugOutput(const char16_t* text) { OutputDebugStringW(wide(text)); }

void writeDebugOutputLine(const char16_t* line) {
    OutputDebugStringW(wide(line));
    OutputDebugStringW(L"\n");
}

} // namespace wqim::platform
