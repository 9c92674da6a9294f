// The calling thread's last operating-system error code.
#pragma once
#include <cstdint>

namespace wqim::platform {

uint32_t lastError();

// The code a platform call reports for a missing or invalid argument.
extern const uint32_t kErrorInvalidParameter;
// The codes a creation reports when the file or folder is there already.
extern const uint32_t kErrorAlreadyExists;
extern const uint32_t kErrorFileExists;

} // namespace wqim::platform
