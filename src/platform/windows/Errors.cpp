/*
 * Gives Win32 error codes and the calling thread's last error to code that does not include the
 * Windows header.
 */
#include "platform/Errors.h"

#include <windows.h>

namespace wqim::platform {

const uint32_t kErrorInvalidParameter = ERROR_INVALID_PARAMETER;
const uint32_t kErrorAlreadyExists = ERROR_ALREADY_EXISTS;
const uint32_t kErrorFileExists = ERROR_FILE_EXISTS;

uint32_t lastError() { return GetLastError(); }

} // namespace wqim::platform
