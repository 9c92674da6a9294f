/*
 * Wraps one platform named lock behind an atomic handle: create stores it, wait and release load
 * it, and closeHandle swaps it out. Without a handle, wait and release return false instead of
 * calling the platform.
 */
#include "logfiles/LogFileLock.h"

namespace mira {

namespace platform = wqim::platform;

LogFileLock::~LogFileLock() { closeHandle(); }

bool LogFileLock::create(const std::u16string& name) {
    if (hasHandle())
        return true;
    const platform::NamedLockHandle opened = platform::openNamedLock(name, refusal_);
    if (!opened)
        return false;
    // Release order pairs with the acquire loads, so a thread that sees the handle also sees what
    // was written before it.
    handle_.store(opened, std::memory_order_release);
    return true;
}

bool LogFileLock::wait(uint32_t timeoutMs, bool& abandoned) {
    abandoned = false;
    const platform::NamedLockHandle handle = handle_.load(std::memory_order_acquire);
    if (!handle)
        return false;
    switch (platform::waitNamedLock(handle, timeoutMs)) {
    case platform::NamedLockWait::kObtained:
        return true;
    // The previous owner ended inside its locked section; its record is
    // lost, but the file is ours now.
    case platform::NamedLockWait::kAbandoned:
        abandoned = true;
        return true;
    default:
        return false;
    }
}

bool LogFileLock::release() {
    const platform::NamedLockHandle handle = handle_.load(std::memory_order_acquire);
    return handle && platform::releaseNamedLock(handle);
}

void LogFileLock::closeHandle() {
    // The exchange gives the handle to one caller only, so closing twice, or destruction after a
    // close, does nothing.
    const platform::NamedLockHandle handle = handle_.exchange(nullptr);
    if (handle)
        platform::closeNamedLock(handle);
}

} // namespace mira
