// The query dispatch behind ssim_GetInformation.
#pragma once
#include <cstdint>

#include "wqim.h"

namespace wqim {

class BackendBridge;

// The record's name and the result slot are not null and a backend library
// is loaded. A name outside the list gives 0 and leaves the slot alone.
int32_t dispatchInformationRequest(BackendBridge& backend, const HostRequestRecord& query, void** slot);

} // namespace wqim
