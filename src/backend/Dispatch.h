// The action and query dispatch behind ssim_UserAction and ssim_GetInformation
// (backend/UserActions.cpp, backend/InformationRequests.cpp).
#pragma once
#include <cstdint>

#include "wqim.h"

namespace wqim {

class ApplicationContext;

// The record's name is not null and a backend library is loaded.
int32_t dispatchUserAction(ApplicationContext& context, const HostRequestRecord& action);
int32_t dispatchInformationRequest(ApplicationContext& context, const HostRequestRecord& query, void** result);

} // namespace wqim
