#include "platform/DebugOutput.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

bool debugOutputEnabled() { return true; }

void writeDebugOutput(const char16_t* text) { OutputDebugStringW(wide(text)); }

} // namespace wqim::platform
