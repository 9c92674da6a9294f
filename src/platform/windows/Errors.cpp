/*
 * Gives Win32 error codes and the calling thread's last-error value under platform names, so that
 * callers can use them without windows.h.
 */
#include "platform/Errors.h"
#include "platform/FaultInjection.h"

#include <windows.h>

namespace wqim::platform {

const uint32_t kErrorInvalidParameter = ERROR_INVALID_PARAMETER;
const uint32_t kErrorAlreadyExists = ERROR_ALREADY_EXISTS;
const uint32_t kErrorFileExists = ERROR_FILE_EXISTS;

#ifdef WQIM_FAULT_HOOKS
const uint32_t kErrorInjectedFault = ERROR_IO_DEVICE;
#endif

uint32_t lastError() { return GetLastError(); }

void setLastError(uint32_t code) { SetLastError(code); }

} // namespace wqim::platform
