// The progress handler handed to the backend.
#pragma once
#include "wqim.h"

namespace wqim {

// Runs the context's handleProgress (creating the context when there is
// none) on the backend's thread; returns 0.
int32_t WQIM_CDECL onBackendProgress(const BackendProgressRecord* record);

} // namespace wqim
