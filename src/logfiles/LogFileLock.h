// The lock of one log file, shared by every process that writes the file
// (platform/LogLock.h). The owning thread may take it again; a lock whose
// owner died is obtained at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/LogLock.h"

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
    bool create(const std::u16string& logPath);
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
    // For the words kept beside the lock (platform/LogLock.h).
    wqim::platform::LogLockHandle handle() const { return handle_.load(std::memory_order_acquire); }

private:
    std::atomic<wqim::platform::LogLockHandle> handle_{nullptr};
    std::u16string refusal_;
};

} // namespace mira
