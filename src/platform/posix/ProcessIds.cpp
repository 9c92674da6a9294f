#include "platform/ProcessIds.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace wqim::platform {

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

// The kernel's thread id, which tools such as ps and a debugger show.
uint32_t currentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

} // namespace wqim::platform
