/*
 * Maps portable error names onto errno; lastError must run before another call changes it.
 */
#include "platform/Errors.h"

#include <cerrno>

namespace wqim::platform {

const uint32_t kErrorInvalidParameter = EINVAL;
const uint32_t kErrorAlreadyExists = EEXIST;
const uint32_t kErrorFileExists = EEXIST;

uint32_t lastError() { return static_cast<uint32_t>(errno); }

} // namespace wqim::platform
