// The request document of "install" and "update", completed before it goes
// to the backend.
#pragma once
#include <string>

#include "wqim.h"

namespace wqim {

// The record's data with "RequestInfo" (under the document element),
// "InstallDir" and "InstallLanguage" added where missing and supplied by the
// record, and "deleteUserPreferences" ("false") always added, appended in
// this order. Text that does not parse comes back unchanged; a null data
// field gives an empty text. Never fails, never throws.
std::u16string rewriteRequest(const HostRequestRecord& action);

} // namespace wqim
