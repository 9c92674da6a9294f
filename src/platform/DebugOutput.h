// The debugger output of the process. On POSIX, which has none, the text
// goes to standard error, as UTF-8, only while the environment variable
// WQIM_DEBUG_OUTPUT is set to a non-empty value; otherwise it is dropped.
#pragma once

namespace wqim::platform {

// Whether written text goes anywhere; always true on Windows, where a
// debugger may attach at any time.
bool debugOutputEnabled();
void writeDebugOutput(const char16_t* text);

} // namespace wqim::platform
