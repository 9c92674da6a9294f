/*
 * Carries the portable error codes on errno, so the last error is kept per thread.
 */
#include "platform/Errors.h"
#include "platform/FaultInjection.h"

#include <cerrno>

namespace wqim::platform {

const uint32_t kErrorInvalidParameter = EINVAL;
const uint32_t kErrorAlreadyExists = EEXIST;
// Equals kErrorAlreadyExists here, so comparing codes cannot tell the two apart.
const uint32_t kErrorFileExists = EEXIST;

#ifdef WQIM_FAULT_HOOKS
const uint32_t kErrorInjectedFault = EIO;
#endif

uint32_t lastError() { return static_cast<uint32_t>(errno); }

void setLastError(uint32_t code) { errno = static_cast<int>(code); }

} // namespace wqim::platform
