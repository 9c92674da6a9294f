// The library's own log callback: lines of the library, its utility
// components and the backend go into the install log and its tally.
#pragma once
#include "wqim.h"

namespace wqim {

class InstallLog;

// Returns 1 (line dropped) when no install log exists, else 0.
int32_t WQIM_CDECL installLogSink(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                                  const wqim_char_t* extra1, const wqim_char_t* extra2,
                                  const wqim_char_t* format, ...);

// The install log that installLogSink writes into, or null. Its owner sets
// it once the log exists and clears it, under the process lock, before the
// log is destroyed.
InstallLog* currentInstallLog();
void setCurrentInstallLog(InstallLog* log);

} // namespace wqim
