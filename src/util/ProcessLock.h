// The process-wide lock that serialises writes into the install log.
#pragma once
#include <mutex>

namespace wqim {

class ProcessLock {
public:
    static ProcessLock& instance();
    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }

private:
    ProcessLock() = default;
    std::recursive_mutex mutex_;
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
