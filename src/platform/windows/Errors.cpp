#include "platform/Errors.h"

#include <windows.h>

namespace wqim::platform {

const uint32_t kErrorInvalidParameter = ERROR_INVALID_PARAMETER;

uint32_t lastError() { return GetLastError(); }

} // namespace wqim::platform
