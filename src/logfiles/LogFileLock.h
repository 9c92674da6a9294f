// The lock of one log file, shared by every process of the user that logs to
// a file of the same bare name, whatever its folder. The owning thread may
// take it again; a lock whose owner died is obtained at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/NamedLock.h"

namespace mira {

class LogFileLock {
public:
    static constexpr uint32_t kWaitMilliseconds = 2000;

    LogFileLock() = default;
    ~LogFileLock();
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // Makes sure the lock has a handle; an existing handle is kept. After a
    // failure refusal() says why. Other threads may wait for the lock
    // meanwhile; creators take turns.
    bool create(const std::u16string& name);
    const std::u16string& refusal() const { return refusal_; }
    // Up to timeoutMs; true when the calling thread now owns the lock.
    // abandoned: its previous owner ended while it held the lock.
    bool wait(uint32_t timeoutMs, bool& abandoned);
    bool wait(uint32_t timeoutMs = kWaitMilliseconds) {
        bool abandoned = false;
        return wait(timeoutMs, abandoned);
    }
    // Gives back one successful wait.
    bool release();
    void closeHandle();
    bool hasHandle() const { return handle_.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<wqim::platform::NamedLockHandle> handle_{nullptr};
    std::u16string refusal_;
};

} // namespace mira
