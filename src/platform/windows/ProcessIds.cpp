/*
 * Asks Windows for the ids of the calling process and thread.
 */
#include "platform/ProcessIds.h"

#include <windows.h>

namespace wqim::platform {

uint32_t currentProcessId() { return GetCurrentProcessId(); }
uint32_t currentThreadId() { return GetCurrentThreadId(); }

} // namespace wqim::platform
