// Every thread of every process of the user meets at one robust
// process-shared mutex per name, kept in a small file of a private folder
// that each process maps. The kernel marks a mutex whose owner died, so the
// next waiter gets it at once, as an abandoned one. An uncontended wait and
// release stay in user space. The mutex hands itself to the longest waiter
// (priority inheritance does that), so a busy writer cannot starve a
// sleeping one.
//
// The file, LockFileLayout below, is what another program of the user needs
// to take the same lock; the README describes it.
#include "platform/NamedLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/ProcessIds.h"
#include "platform/Spin.h"
#include "platform/Unicode.h"
#include "platform/posix/FolderVariables.h"

namespace wqim::platform {
namespace {

// The lock file: exactly kFileSize bytes. The state word is 0 until the
// mutex has been initialised (under an flock of the file), then kReady.
constexpr off_t kFileSize = 64;
constexpr std::size_t kStateOffset = 0;
constexpr std::size_t kMutexOffset = 8;
constexpr uint32_t kReady = 0x314B4C57;  // "WLK1" in the file's bytes
static_assert(kMutexOffset + sizeof(pthread_mutex_t) <= static_cast<std::size_t>(kFileSize),
              "the mutex fits the lock file");
static_assert(kMutexOffset % alignof(pthread_mutex_t) == 0, "the mutex is aligned in the lock file");

// How long an opener waits for another one initialising the same file.
constexpr auto kInitialisationWait = std::chrono::milliseconds(2000);

struct NamedLock {
    pthread_mutex_t* mutex = nullptr;  // in the mapped file
    std::atomic<uint32_t> owner{0};    // kernel thread id of the owner in this process, or 0
    int depth = 0;                     // touched by the owner only
};

// Lives as long as the process: handles may outlast every static destructor,
// and the mappings stay (a mutex must not be unmapped while it may be held).
struct LockTable {
    std::mutex mutex;
    std::map<std::u16string, std::unique_ptr<NamedLock>> locks;
};

LockTable& lockTable() {
    static LockTable* const table = new LockTable;
    return *table;
}

// What keeps the lock from being had, as the logging tells it.
std::u16string refusal(const std::string& what, const std::string& path, const char* rule) {
    return unicode::utf8ToUtf16("refusing the " + what + " " + path + ": " + rule);
}

const char kFolderRule[] = "it must be a folder of this user with mode 0700";

// The user's runtime folder, where the system gives one.
bool runtimeFolder(std::string& folder) {
    std::string path;
    struct stat info {};
    if (!folderVariable("XDG_RUNTIME_DIR", path) || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return false;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    folder = path;
    return true;
}

// The folder of the user's lock files: "wqim-locks" in the runtime folder,
// else /tmp/wqim-locks-<uid>, whatever else the environment says. Only the
// user may enter it.
bool lockFolder(std::string& folder, std::u16string& refused) {
    std::string runtime;
    const std::string path =
        runtimeFolder(runtime) ? runtime + "/wqim-locks" : "/tmp/wqim-locks-" + std::to_string(getuid());
    if (!privateFolder(path)) {
        refused = refusal("lock folder", path, kFolderRule);
        return false;
    }
    folder = path;
    return true;
}

// Lock names are bare file names; anything that would leave the folder is
// spelled out so that distinct names stay distinct files.
std::string lockFileName(const std::u16string& name) {
    std::string file;
    for (const char c : unicode::utf16ToUtf8(name)) {
        if (c == '/')
            file += "%2F";
        else if (c == '%')
            file += "%25";
        else
            file += c;
    }
    return file + ".lock";
}

// The open lock file, and the flock that guards its initialisation. The
// flock is given back explicitly: a mapping of the file keeps the open file
// and so the flock alive after the descriptor is closed.
class LockFileDescriptor {
public:
    explicit LockFileDescriptor(int fd) : fd_(fd) {}
    ~LockFileDescriptor() {
        if (fd_ < 0)
            return;
        if (locked_)
            flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    LockFileDescriptor(const LockFileDescriptor&) = delete;
    LockFileDescriptor& operator=(const LockFileDescriptor&) = delete;
    int get() const { return fd_; }

    // Polled: only another opener's initialisation holds it, briefly.
    bool lock() {
        const auto deadline = std::chrono::steady_clock::now() + kInitialisationWait;
        while (!locked_) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
                locked_ = true;
            else if ((errno != EINTR && errno != EWOULDBLOCK) || std::chrono::steady_clock::now() >= deadline)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    int fd_;
    bool locked_ = false;
};

bool initialiseMutex(pthread_mutex_t* mutex, bool inheritPriority) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        return false;
    const bool set = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                     pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                     (!inheritPriority || pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) == 0);
    const bool initialised = set && pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return initialised;
}

// A system without priority-inheriting mutexes still gets a robust one; the
// mutex records its kind, so every process uses it alike.
bool initialiseMutex(pthread_mutex_t* mutex) { return initialiseMutex(mutex, true) || initialiseMutex(mutex, false); }

// The mutex of the lock file at path, initialised by whichever opener comes
// first; null when the file is refused or cannot be had.
pthread_mutex_t* mapLockFile(const std::string& path, std::u16string& refused) {
    static const char kRule[] =
        "it must be a regular file of this user, without access for group or others, empty or of 64 bytes "
        "as this library lays it out";
    // Whatever else goes wrong is told with the system's reason.
    auto failed = [&](const char* step) {
        refused = unicode::utf8ToUtf16("cannot " + std::string(step) + " the lock file " + path + ": " +
                                       std::strerror(errno));
        return nullptr;
    };
    // O_NONBLOCK: a pipe planted at the path must not keep the open waiting.
    LockFileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.get() < 0) {
        if (errno == ELOOP || errno == EACCES || errno == EPERM || errno == EISDIR || errno == ENXIO) {
            refused = refusal("lock file", path, kRule);
            return nullptr;
        }
        return failed("open");
    }
    if (!fd.lock())
        return failed("initialise");
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return failed("read");
    if (!S_ISREG(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0 ||
        (info.st_size != 0 && info.st_size != kFileSize)) {
        refused = refusal("lock file", path, kRule);
        return nullptr;
    }
    if (info.st_size == 0 && ftruncate(fd.get(), kFileSize) != 0)
        return failed("size");
    void* base = mmap(nullptr, static_cast<std::size_t>(kFileSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (base == MAP_FAILED)
        return failed("map");
    auto* state = reinterpret_cast<uint32_t*>(static_cast<char*>(base) + kStateOffset);
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(base) + kMutexOffset);
    const uint32_t seen = __atomic_load_n(state, __ATOMIC_ACQUIRE);
    // State 0 under the flock: nobody has finished initialising it, so
    // nobody can be using the mutex either.
    bool ready = seen == kReady;
    if (seen == 0 && initialiseMutex(mutex)) {
        __atomic_store_n(state, kReady, __ATOMIC_RELEASE);
        ready = true;
    } else if (seen != 0 && !ready) {
        refused = refusal("lock file", path, kRule);
    } else if (!ready) {
        refused = refusal("lock file", path, "the system cannot make a robust process-shared mutex in it");
    }
    if (!ready) {
        munmap(base, static_cast<std::size_t>(kFileSize));
        return nullptr;
    }
    return mutex;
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
// usable again.
NamedLockWait lockResult(pthread_mutex_t* mutex, int result) {
    switch (result) {
    case 0: return NamedLockWait::kObtained;
    case EOWNERDEAD:
        // The owner died inside its locked section: the lock is ours, and
        // usable again for everyone once marked consistent.
        pthread_mutex_consistent(mutex);
        return NamedLockWait::kAbandoned;
    case ETIMEDOUT:
    case EBUSY: return NamedLockWait::kTimedOut;
    default: return NamedLockWait::kFailed;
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

// One lock of the mutex within timeoutMs.
NamedLockWait lockMutex(pthread_mutex_t* mutex, uint32_t timeoutMs) {
    int result = pthread_mutex_trylock(mutex);
    if (result != EBUSY || timeoutMs == 0)
        return lockResult(mutex, result);
    // The time-out is on the steady clock; the mutex only knows the wall
    // clock, so a wall clock set forward does not cut the wait short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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
    return lockResult(mutex, result);
}

} // namespace

NamedLockHandle openNamedLock(const std::u16string& name, std::u16string& refused) {
    if (faultDue(FaultCall::kLockCreate)) {
        refused = u"cannot create the lock " + name + u": the platform refused it";
        return nullptr;
    }
    LockTable& table = lockTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.locks.find(name);
    if (found != table.locks.end())
        return found->second.get();
    std::string folder;
    if (!lockFolder(folder, refused))
        return nullptr;
    pthread_mutex_t* mutex = mapLockFile(folder + "/" + lockFileName(name), refused);
    if (!mutex)
        return nullptr;
    auto lock = std::make_unique<NamedLock>();
    lock->mutex = mutex;
    NamedLock* handle = lock.get();
    table.locks.emplace(name, std::move(lock));
    return handle;
}

NamedLockWait waitNamedLock(NamedLockHandle handle, uint32_t timeoutMs) {
    if (faultDue(FaultCall::kLockWait)) return NamedLockWait::kFailed;
    auto* lock = static_cast<NamedLock*>(handle);
    if (!lock)
        return NamedLockWait::kFailed;
    // The cached id is renewed in a child after fork, so a child never takes
    // its parent's ownership for its own.
    const uint32_t me = currentThreadId();
    if (lock->owner.load(std::memory_order_relaxed) == me) {
        ++lock->depth;
        return NamedLockWait::kObtained;
    }
    const NamedLockWait result = lockMutex(lock->mutex, timeoutMs);
    if (result == NamedLockWait::kObtained || result == NamedLockWait::kAbandoned) {
        lock->owner.store(me, std::memory_order_relaxed);
        lock->depth = 1;
    }
    return result;
}

bool releaseNamedLock(NamedLockHandle handle) {
    auto* lock = static_cast<NamedLock*>(handle);
    if (!lock || lock->owner.load(std::memory_order_relaxed) != currentThreadId())
        return false;
    if (--lock->depth == 0) {
        lock->owner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(lock->mutex);
    }
    return true;
}

// Every handle of a name is the same process-wide lock, which stays open for
// the other handles.
void closeNamedLock(NamedLockHandle) {}

} // namespace wqim::platform
