/*
 * One atomic handle carries the lock: create() publishes it, wait() and release() fail while it is
 * null, and closeHandle() takes it out.
 */
#include "logfiles/LogFileLock.h"

namespace mira {

namespace platform = wqim::platform;

LogFileLock::~LogFileLock() { closeHandle(); }

bool LogFileLock::create(const std::u16string& logPath) {
    if (hasHandle())
        return true;
    const platform::LogLockHandle opened = platform::openLogLock(logPath, refusal_);
    if (!opened)
        return false;
    // Release order pairs with the acquire loads: a thread that sees the handle also sees what
    // opening it wrote.
    handle_.store(opened, std::memory_order_release);
    return true;
}

bool LogFileLock::wait(uint32_t timeoutMs, bool& abandoned) {
    abandoned = false;
    const platform::LogLockHandle handle = handle_.load(std::memory_order_acquire);
    if (!handle)
        return false;
    switch (platform::waitLogLock(handle, timeoutMs)) {
    case platform::LogLockWait::kObtained:
        return true;
    // The previous owner ended inside its locked section; its record is
    // lost, but the file is ours now.
    case platform::LogLockWait::kAbandoned:
        abandoned = true;
        return true;
    default:
        return false;
    }
}

bool LogFileLock::release() {
    const platform::LogLockHandle handle = handle_.load(std::memory_order_acquire);
    return handle && platform::releaseLogLock(handle);
}

void LogFileLock::closeHandle() {
    // The exchange gives the handle to one caller alone, so a second close, or the destructor
    // after one, finds null.
    const platform::LogLockHandle handle = handle_.exchange(nullptr);
    if (handle)
        platform::closeLogLock(handle);
}

} // namespace mira
