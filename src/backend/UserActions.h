// The action dispatch behind ssim_UserAction.
#pragma once
#include <cstdint>

#include "wqim.h"

namespace wqim {

class BackendBridge;
class InstallLog;

// The record's name is not null and a backend library is loaded. installLog
// is the workflow's, whose errors "retry" forgets.
int32_t dispatchUserAction(BackendBridge& backend, InstallLog& installLog, const HostRequestRecord& action);

} // namespace wqim
