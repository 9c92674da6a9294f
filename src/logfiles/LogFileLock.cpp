#include "logfiles/LogFileLock.h"

namespace mira {

namespace platform = wqim::platform;

LogFileLock::~LogFileLock() { closeHandle(); }

bool LogFileLock::create(const std::u16string& name) {
    if (!handle_)
        handle_ = platform::openNamedLock(name, refusal_);
    return handle_ != nullptr;
}

bool LogFileLock::wait(uint32_t timeoutMs, bool& abandoned) {
    abandoned = false;
    if (!handle_)
        return false;
    switch (platform::waitNamedLock(handle_, timeoutMs)) {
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

bool LogFileLock::release() { return handle_ && platform::releaseNamedLock(handle_); }

void LogFileLock::closeHandle() {
    if (!handle_)
        return;
    platform::closeNamedLock(handle_);
    handle_ = nullptr;
}

} // namespace mira
