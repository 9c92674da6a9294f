// The host's calls, each told in one DEBUG record through the log callback
// slot (module "WQIM", component "Exports") when the workflow's install log
// takes DEBUG: the export, the action or query with its data (a text of the
// host's, so the record masks it), and the result. Otherwise nothing is made.
#pragma once
#include <cstdint>

#include "wqim.h"

namespace wqim {

class ApplicationContext;

// "ssim_startWorkflow: mode 1; result 0"
void tellStartCall(const ApplicationContext& context, const char16_t* exportName, int32_t mode, int32_t result);
// "ssim_UserAction: "cancel", a cancel received; result 0"
void tellRequestCall(const ApplicationContext& context, const char16_t* exportName,
                     const HostRequestRecord* request, int32_t result);
// "ssim_endWorkflow: result 0"; what, when given, after the name.
void tellCall(const ApplicationContext& context, const char16_t* exportName, const char16_t* what, int32_t result);

} // namespace wqim
