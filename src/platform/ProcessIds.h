// Ids of the calling process and thread, as the system numbers them.
#pragma once
#include <cstdint>

namespace wqim::platform {

uint32_t currentProcessId();
uint32_t currentThreadId();

} // namespace wqim::platform
