#include "platform/ProcessIds.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wqim::platform {
namespace {

// Asked of the kernel once per thread: every log line and lock wait needs it.
thread_local uint32_t cachedThreadId = 0;

// The thread that forked is a new thread of the child, with an id of its own.
void forgetThreadId() { cachedThreadId = 0; }

[[maybe_unused]] const int forkHandler = pthread_atfork(nullptr, nullptr, &forgetThreadId);

} // namespace

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

// The kernel's thread id, which tools such as ps and a debugger show.
uint32_t currentThreadId() {
    if (cachedThreadId == 0)
        cachedThreadId = static_cast<uint32_t>(syscall(SYS_gettid));
    return cachedThreadId;
}

} // namespace wqim::platform
