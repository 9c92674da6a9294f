// The process-wide lock that serialises writes into the install log; the
// holding thread may enter it again. How waiting threads take turns is the
// platform's (platform/ThreadLock.h).
#pragma once
#include "platform/ThreadLock.h"

namespace wqim {

class ProcessLock {
public:
    static ProcessLock& instance();
    void enter() { lock_.enter(); }
    void leave() { lock_.leave(); }

private:
    ProcessLock() = default;
    platform::ThreadLock lock_;
};

// Holds the process lock for one scope; the holding thread may nest guards.
class ProcessLockGuard {
public:
    ProcessLockGuard() : lock_(ProcessLock::instance()) { lock_.enter(); }
    ~ProcessLockGuard() { lock_.leave(); }
    ProcessLockGuard(const ProcessLockGuard&) = delete;
    ProcessLockGuard& operator=(const ProcessLockGuard&) = delete;

private:
    ProcessLock& lock_;
};

} // namespace wqim
