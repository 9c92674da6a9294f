#include "logfiles/LockUse.h"

#include "logfiles/LogFile.h"

namespace mira {

bool LockUse::make(const std::u16string& logPath) {
    if (lock_ && logPath_ != logPath)
        close();
    if (!lock_) {
        lock_ = std::make_unique<LogFileLock>();
        logPath_ = logPath;
    }
    return retry();
}

bool LockUse::retry() {
    if (!lock_)
        return false;
    // Beside a log that is refused for a link on its way: the lock file would
    // be made, or a file at its name removed as a squat, where the link
    // leads. The log's refusal is what is told.
    if (LogFile::reparseState(logPath_) == kFolderIsReparsePoint)
        return false;
    if (lock_->create(logPath_))
        return true;
    notices_.tell(lock_->refusal() +
                  u"; records are written without it, and the log rotates without it");
    return false;
}

bool LockUse::take(uint32_t timeoutMs, bool& abandoned) {
    abandoned = false;
    if (!lock_ || !lock_->hasHandle())
        return false;
    const bool obtained = lock_->wait(timeoutMs, abandoned);
    usable_.store(obtained, std::memory_order_relaxed);
    return obtained;
}

bool LockUse::obtain(bool& abandoned) { return take(usable() ? LogFileLock::kWaitMilliseconds : 0, abandoned); }

bool LockUse::waitOnce(bool& abandoned) { return take(LogFileLock::kWaitMilliseconds, abandoned); }

void LockUse::release() {
    if (lock_)
        lock_->release();
}

void LockUse::close() {
    if (lock_)
        lock_->closeHandle();
    lock_.reset();
}

} // namespace mira
