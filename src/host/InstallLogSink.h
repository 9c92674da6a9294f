// The library's own log callback: lines of the library, its utility
// components and the backend go into the install log of the current
// context and its tally.
#pragma once
#include "wqim.h"

namespace wqim {

// Returns 1 (line dropped) when no context's install log takes lines, else 0.
int32_t WQIM_CDECL installLogSink(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                                  const wqim_char_t* extra1, const wqim_char_t* extra2,
                                  const wqim_char_t* format, ...);

} // namespace wqim
