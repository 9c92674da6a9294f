// How a file target uses its log file's lock (LogFileLock.h): made once for
// the file, waited for at most once while it is held elsewhere, and
// after a time-out only tried until a turn obtains it again, so that a host
// waits once, not at every record. A lock that cannot be made is refused
// once, told, and asked for again only when the caller says so.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "logfiles/LogFileLock.h"
#include "logfiles/TargetNotices.h"

namespace mira {

class LockUse {
public:
    explicit LockUse(TargetNotices& notices) : notices_(notices) {}

    // Makes sure there is a lock for the log at logPath, with a handle if
    // it can have one; a refusal is told once. True when it has a handle.
    bool make(const std::u16string& logPath);
    // Asks for a handle again, for a lock that has none.
    bool retry();
    // Made and not closed since.
    bool made() const { return lock_ != nullptr; }
    bool hasHandle() const { return lock_ && lock_->hasHandle(); }
    // For the words kept beside the lock (platform/LogLock.h); null without one.
    wqim::platform::LogLockHandle handle() const { return lock_ ? lock_->handle() : nullptr; }
    // False after a wait timed out, until a turn obtains the lock again.
    bool usable() const { return usable_.load(std::memory_order_relaxed); }

    // Waits for the lock, or only tries it after a time-out; true when the
    // calling thread owns it. abandoned: its previous owner died holding it.
    bool obtain(bool& abandoned);
    // One wait whatever came before, as a close grants its held lines.
    bool waitOnce(bool& abandoned);
    void release();
    void close();

private:
    bool take(uint32_t timeoutMs, bool& abandoned);

    TargetNotices& notices_;
    std::unique_ptr<LogFileLock> lock_;
    std::u16string logPath_;
    // Read by tests from other threads; set by the one turn at a time.
    std::atomic<bool> usable_{true};
};

} // namespace mira
