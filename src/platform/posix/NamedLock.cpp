// Threads of this process meet at one recursive timed mutex per name; the
// processes of the user meet at an advisory lock on a file of that name in a
// private folder. The kernel drops the file lock when its process dies, which
// is what makes a dead owner's lock free at once.
#include "platform/NamedLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Unicode.h"

namespace wqim::platform {
namespace {

struct NamedLock {
    std::recursive_timed_mutex threads;
    std::atomic<std::thread::id> owner{};
    int depth = 0;  // touched by the owner only
    int fd = -1;
};

// Lives as long as the process: handles may outlast every static destructor.
struct LockTable {
    std::mutex mutex;
    std::map<std::u16string, std::unique_ptr<NamedLock>> locks;
};

LockTable& lockTable() {
    static LockTable* const table = new LockTable;
    return *table;
}

bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// One folder per user, whatever the environment of the process: every
// process of the user must meet every other at the same lock files. Only the
// user may enter it.
bool lockFolder(std::string& folder) {
    const std::string path = "/tmp/wqim-locks-" + std::to_string(getuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!isPrivateFolder(path))
        return false;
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

// flock has no time-out of its own, so it is polled up to the deadline.
NamedLockWait takeFileLock(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return NamedLockWait::kObtained;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return NamedLockWait::kFailed;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return NamedLockWait::kTimedOut;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                 std::chrono::milliseconds(2)));
    }
}

} // namespace

NamedLockHandle openNamedLock(const std::u16string& name) {
    LockTable& table = lockTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.locks.find(name);
    if (found != table.locks.end())
        return found->second.get();
    std::string folder;
    if (!lockFolder(folder))
        return nullptr;
    const std::string path = folder + "/" + lockFileName(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    auto lock = std::make_unique<NamedLock>();
    lock->fd = fd;
    NamedLock* handle = lock.get();
    table.locks.emplace(name, std::move(lock));
    return handle;
}

NamedLockWait waitNamedLock(NamedLockHandle handle, uint32_t timeoutMs) {
    auto* lock = static_cast<NamedLock*>(handle);
    if (!lock)
        return NamedLockWait::kFailed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!lock->threads.try_lock_until(deadline))
        return NamedLockWait::kTimedOut;
    if (lock->depth == 0) {
        const NamedLockWait taken = takeFileLock(lock->fd, deadline);
        if (taken != NamedLockWait::kObtained) {
            lock->threads.unlock();
            return taken;
        }
        lock->owner = std::this_thread::get_id();
    }
    ++lock->depth;
    return NamedLockWait::kObtained;
}

bool releaseNamedLock(NamedLockHandle handle) {
    auto* lock = static_cast<NamedLock*>(handle);
    if (!lock || lock->owner.load() != std::this_thread::get_id())
        return false;
    if (--lock->depth == 0) {
        lock->owner = std::thread::id();
        flock(lock->fd, LOCK_UN);
    }
    lock->threads.unlock();
    return true;
}

// Every handle of a name is the same process-wide lock, which stays open for
// the other handles.
void closeNamedLock(NamedLockHandle) {}

} // namespace wqim::platform
