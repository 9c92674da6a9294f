// Every thread of every process that writes a log meets at one robust
// process-shared mutex in the lock file beside it (LockFile.h). The kernel
// marks a mutex whose owner died, so the next waiter gets it at once, as an
// abandoned one. An uncontended wait and release stay in user space. The
// mutex hands itself to the longest waiter (priority inheritance does
// that), so a busy writer cannot starve a sleeping one.
//
// A lock file deleted or replaced while processes use it would split them:
// an owner looks at the file's place now and then, and one that finds
// another file there (or none) marks the old one retired, so that every
// process still on it moves at its next wait.
#include "platform/LogLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/ProcessIds.h"
#include "platform/Spin.h"
#include "platform/posix/LockFile.h"
#include "platform/posix/NarrowPath.h"

namespace wqim::platform {
namespace {

// How often an owner looks whether its lock file is still in its place.
constexpr int64_t kPlaceCheckNanoseconds = 25 * 1000 * 1000;

struct LogLock {
    std::string logPath;
    std::string lockPath;
    std::atomic<LockFileMapping*> current{nullptr};
    // Every mapping the lock has had, the retired ones among them; added to
    // by the owner only.
    std::vector<std::unique_ptr<LockFileMapping>> mappings;
    std::atomic<uint32_t> owner{0};  // kernel thread id of the owner in this process, or 0
    int depth = 0;                   // touched by the owner only
    int64_t placeCheckedAt = 0;      // touched by the owner only
    bool placeCheckDue = true;       // touched by the owner only
    uint64_t placeChecks = 0;        // touched by the owner only
};

// Lives as long as the process: handles may outlast every static destructor,
// and the mappings stay (a mutex must not be unmapped while it may be held).
struct LockTable {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<LogLock>> locks;
};

LockTable& lockTable() {
    static LockTable* const table = new LockTable;
    return *table;
}

// The coarse clock costs no system call.
int64_t coarseNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

timespec realTimeAfter(std::chrono::nanoseconds wait) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + wait;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
}

// A record holds the lock for a few microseconds: a waiter that spins gets
// it without sleeping. Once one waiter sleeps, each release hands the lock
// to a sleeper, which holds it while it wakes up, everyone else waiting
// meanwhile; a waiter that gave up after a handoff's time would sleep in its
// turn and keep that going for good. Spinning well past a handoff lets the
// sleepers be served and the waiters take the lock in user space again; a
// waiter still sleeps, in its turn, after this.
constexpr auto kSpinTime = std::chrono::microseconds(200);

int spinOnMutex(pthread_mutex_t* mutex, std::chrono::steady_clock::time_point deadline) {
    const auto spinUntil = std::min(deadline, std::chrono::steady_clock::now() + kSpinTime);
    int result = EBUSY;
    for (unsigned i = 1; result == EBUSY; ++i) {
        spinPause();
        if (i % 16 != 0)
            continue;
        result = pthread_mutex_trylock(mutex);
        if (result == EBUSY && std::chrono::steady_clock::now() >= spinUntil)
            break;
    }
    return result;
}

// What a lock call's result means; the owner of an abandoned mutex makes it
// usable again, and forgets the size its words kept: the dead owner may
// have appended without counting.
LogLockWait lockResult(const LockFileWords& words, int result) {
    switch (result) {
    case 0: return LogLockWait::kObtained;
    case EOWNERDEAD:
        pthread_mutex_consistent(words.mutex);
        __atomic_store_n(words.size, kUnknownLogSize, __ATOMIC_RELAXED);
        return LogLockWait::kAbandoned;
    case ETIMEDOUT:
    case EBUSY: return LogLockWait::kTimedOut;
    default: return LogLockWait::kFailed;
    }
}

// This toolchain's ThreadSanitizer takes an EOWNERDEAD from
// pthread_mutex_timedlock for a failed lock and then reports the new owner's
// unlock as one by a thread that never locked; it follows trylock's. Under it
// the wait polls with trylock instead of blocking.
#if defined(__SANITIZE_THREAD__)
constexpr bool kBlockInTimedLock = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kBlockInTimedLock = false;
#else
constexpr bool kBlockInTimedLock = true;
#endif
#else
constexpr bool kBlockInTimedLock = true;
#endif

// One lock of the mutex by the deadline.
LogLockWait lockMutex(const LockFileWords& words, std::chrono::steady_clock::time_point deadline) {
    pthread_mutex_t* mutex = words.mutex;
    int result = pthread_mutex_trylock(mutex);
    if (result != EBUSY || std::chrono::steady_clock::now() >= deadline)
        return lockResult(words, result);
    // The time-out is on the steady clock; the mutex only knows the wall
    // clock, so a wall clock set forward does not cut the wait short.
    result = spinOnMutex(mutex, deadline);
    while (!kBlockInTimedLock && result == EBUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        result = pthread_mutex_trylock(mutex);
    }
    if (kBlockInTimedLock && result == EBUSY) {
        do {
            const timespec until = realTimeAfter(deadline - std::chrono::steady_clock::now());
            result = pthread_mutex_timedlock(mutex, &until);
        } while ((result == ETIMEDOUT && std::chrono::steady_clock::now() < deadline) || result == EINTR);
    }
    return lockResult(words, result);
}

// Under the mutex of mapping: false when the lock has moved to another
// file, which the lock's current mapping then is.
bool stillCurrent(LogLock& lock, LockFileMapping* mapping) {
    if (lock.current.load(std::memory_order_acquire) != mapping)
        return false;
    const bool retired = __atomic_load_n(mapping->words.retired, __ATOMIC_ACQUIRE) != 0;
    const int64_t now = coarseNanoseconds();
    if (!retired && !lock.placeCheckDue && now - lock.placeCheckedAt < kPlaceCheckNanoseconds)
        return true;
    lock.placeCheckedAt = now;
    lock.placeCheckDue = false;
    ++lock.placeChecks;
    if (!retired && lockFileInPlace(lock.lockPath, *mapping))
        return true;
    std::u16string refusal;
    std::unique_ptr<LockFileMapping> next = mapLockFile(lock.logPath, refusal);
    if (!next)
        return true;  // nothing better to move to: this one still excludes whoever is on it
    __atomic_store_n(mapping->words.retired, 1u, __ATOMIC_RELEASE);
    lock.current.store(next.get(), std::memory_order_release);
    lock.mappings.push_back(std::move(next));
    return false;
}

LogLock* owned(LogLockHandle handle) {
    auto* lock = static_cast<LogLock*>(handle);
    return lock && lock->owner.load(std::memory_order_relaxed) == currentThreadId() ? lock : nullptr;
}

} // namespace

LogLockHandle openLogLock(const std::u16string& logPath, std::u16string& refusal) {
    if (faultDue(FaultCall::kLockCreate)) {
        refusal = u"cannot create the lock of " + logPath + u": the platform refused it";
        return nullptr;
    }
    const std::string path = narrowPath(logPath);
    LockTable& table = lockTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.locks.find(path);
    if (found != table.locks.end())
        return found->second.get();
    std::unique_ptr<LockFileMapping> mapping = mapLockFile(path, refusal);
    if (!mapping)
        return nullptr;
    auto lock = std::make_unique<LogLock>();
    lock->logPath = path;
    lock->lockPath = lockFilePath(path);
    lock->current.store(mapping.get(), std::memory_order_release);
    lock->mappings.push_back(std::move(mapping));
    lock->placeCheckedAt = coarseNanoseconds();
    lock->placeCheckDue = false;
    LogLock* handle = lock.get();
    table.locks.emplace(path, std::move(lock));
    return handle;
}

LogLockWait waitLogLock(LogLockHandle handle, uint32_t timeoutMs) {
    if (faultDue(FaultCall::kLockWait))
        return LogLockWait::kFailed;
    auto* lock = static_cast<LogLock*>(handle);
    if (!lock)
        return LogLockWait::kFailed;
    // The cached id is renewed in a child after fork, so a child never takes
    // its parent's ownership for its own.
    const uint32_t me = currentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) == me) {
        ++lock->depth;
        return LogLockWait::kObtained;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool abandoned = false;
    for (;;) {
        LockFileMapping* mapping = lock->current.load(std::memory_order_acquire);
        const LogLockWait result = lockMutex(mapping->words, deadline);
        if (result != LogLockWait::kObtained && result != LogLockWait::kAbandoned)
            return result;
        if (result == LogLockWait::kAbandoned) {
            // The dead owner may have been moving the lock to a new file.
            abandoned = true;
            lock->placeCheckDue = true;
        }
        if (stillCurrent(*lock, mapping)) {
            lock->owner.store(me, std::memory_order_relaxed);
            lock->depth = 1;
            return abandoned ? LogLockWait::kAbandoned : LogLockWait::kObtained;
        }
        pthread_mutex_unlock(mapping->words.mutex);
    }
}

bool releaseLogLock(LogLockHandle handle) {
    LogLock* lock = owned(handle);
    if (!lock)
        return false;
    if (--lock->depth == 0) {
        lock->owner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(lock->current.load(std::memory_order_relaxed)->words.mutex);
    }
    return true;
}

// Every handle of a log is the same process-wide lock, which stays open for
// the other handles.
void closeLogLock(LogLockHandle) {}

bool rotatesByRename() { return true; }

uint64_t logGeneration(LogLockHandle handle) {
    LogLock* lock = owned(handle);
    return lock ? __atomic_load_n(lock->current.load(std::memory_order_relaxed)->words.generation, __ATOMIC_RELAXED)
                : 0;
}

void advanceLogGeneration(LogLockHandle handle) {
    if (LogLock* lock = owned(handle))
        __atomic_fetch_add(lock->current.load(std::memory_order_relaxed)->words.generation, 1, __ATOMIC_RELAXED);
}

bool logLockInPlace(LogLockHandle handle) {
    LogLock* lock = owned(handle);
    if (!lock)
        return false;
    LockFileMapping* mapping = lock->current.load(std::memory_order_relaxed);
    if (__atomic_load_n(mapping->words.retired, __ATOMIC_ACQUIRE) == 0 && lockFileInPlace(lock->lockPath, *mapping))
        return true;
    lock->placeCheckDue = true;
    return false;
}

uint64_t logPlaceChecks(LogLockHandle handle) {
    const LogLock* lock = owned(handle);
    return lock ? lock->placeChecks : 0;
}

int64_t keptLogSize(LogLockHandle handle) {
    LogLock* lock = owned(handle);
    if (!lock)
        return kUnknownLogSize;
    const int64_t size = __atomic_load_n(lock->current.load(std::memory_order_relaxed)->words.size, __ATOMIC_RELAXED);
    // Anyone who may write the log may write the word too: only a size
    // a file can have counts.
    return size >= 0 ? size : kUnknownLogSize;
}

void keepLogSize(LogLockHandle handle, int64_t size) {
    if (LogLock* lock = owned(handle))
        __atomic_store_n(lock->current.load(std::memory_order_relaxed)->words.size, size < 0 ? kUnknownLogSize : size,
                         __ATOMIC_RELAXED);
}

bool appendLogRecord(LogLockHandle handle, FileHandle file, const void* data, std::size_t size, int64_t exactFrom,
                     int64_t& sizeAfter) {
    const int64_t kept = keptLogSize(handle);
    const int64_t added = static_cast<int64_t>(size);
    if (kept == kUnknownLogSize || kept + added >= exactFrom) {
        const bool appended = appendRecord(file, data, size, sizeAfter);
        keepLogSize(handle, appended ? sizeAfter : kUnknownLogSize);
        return appended;
    }
    if (!appendRecord(file, data, size)) {
        keepLogSize(handle, kUnknownLogSize);
        return false;
    }
    sizeAfter = kept + added;
    keepLogSize(handle, sizeAfter);
    return true;
}

} // namespace wqim::platform
