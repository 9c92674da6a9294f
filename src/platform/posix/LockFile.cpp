// The lock file lives beside its log, so that every process that writes
// the log finds it, whatever its environment says. Who may own it and who
// may enter it follow from the log: whoever may write the log may take its
// lock, and a file made by anyone else is not taken (and is replaced where
// this process may remove it), so nobody can stop the log's rotation by
// making the file first.
#include "platform/posix/LockFile.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/Unicode.h"

namespace wqim::platform {
namespace {

// The layout, versioned by its state word. Native byte order; the machine
// word tells apart the C libraries and word sizes whose mutexes differ.
constexpr std::size_t kFileSize = 128;
constexpr std::size_t kStateOffset = 0;
constexpr std::size_t kMachineOffset = 4;
constexpr std::size_t kMutexOffset = 8;
constexpr std::size_t kSizeOffset = 64;
constexpr std::size_t kGenerationOffset = 72;
constexpr std::size_t kRetiredOffset = 80;
constexpr uint32_t kReady = 0x324B4C57;  // "WLK2" in the file's bytes
#if defined(__GLIBC__)
constexpr uint32_t kLibrary = 'G';
#else
constexpr uint32_t kLibrary = '?';
#endif
constexpr uint32_t kMachine = kLibrary << 16 | static_cast<uint32_t>(sizeof(long)) << 8 |
                              static_cast<uint32_t>(sizeof(pthread_mutex_t));
static_assert(kMutexOffset + sizeof(pthread_mutex_t) <= kSizeOffset, "the mutex fits before the words");
static_assert(kMutexOffset % alignof(pthread_mutex_t) == 0, "the mutex is aligned in the lock file");

// How long an opener waits for another one initialising the same file.
constexpr auto kInitialisationWait = std::chrono::milliseconds(2000);

const char kFileRule[] =
    "it must be a regular file of a user who may write the log, open to nobody else, empty or of 128 bytes "
    "laid out by this library for this machine";

std::u16string told(const std::string& text) { return unicode::utf8ToUtf16(text); }

// What the lock file's owner and mode are measured against: the log, or
// while there is none its folder.
struct Reference {
    bool logExists = false;
    struct stat log {};
    struct stat folder {};
};

bool readReference(const std::string& logPath, Reference& reference) {
    const std::string folder = logPath.substr(0, logPath.rfind('/') + 1);
    reference.logExists = ::lstat(logPath.c_str(), &reference.log) == 0 && S_ISREG(reference.log.st_mode);
    return ::stat(folder.c_str(), &reference.folder) == 0;
}

// Whether the user uid (group gid) may write the log, as far as the lock
// file needs to know: its owner, root, and those the log lets write. Without
// a log, those who may make it; in a sticky folder only its owner.
bool mayWrite(const Reference& reference, uid_t uid, gid_t gid) {
    if (uid == ::geteuid() || uid == 0)
        return true;
    if (reference.logExists) {
        const struct stat& log = reference.log;
        return uid == log.st_uid || (log.st_mode & S_IWOTH) != 0 || ((log.st_mode & S_IWGRP) != 0 && gid == log.st_gid);
    }
    const struct stat& folder = reference.folder;
    return uid == folder.st_uid ||
           ((folder.st_mode & S_ISVTX) == 0 &&
            ((folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && gid == folder.st_gid)));
}

// The mode of a lock file of group gid: read and write for each class that
// may write the log.
mode_t rightMode(const Reference& reference, gid_t gid) {
    if (!reference.logExists)
        return 0600;
    const mode_t log = reference.log.st_mode;
    if ((log & S_IWOTH) != 0)
        return 0666;
    return (log & S_IWGRP) != 0 && gid == reference.log.st_gid ? 0660 : 0600;
}

// No class beyond those the log lets write may enter the lock file. Without
// a log its owner's choice stands.
bool modeAllowed(const Reference& reference, const struct stat& file) {
    if ((file.st_mode & 07777 & ~static_cast<mode_t>(0666)) != 0)
        return false;
    if (!reference.logExists)
        return true;
    const struct stat& log = reference.log;
    if ((log.st_mode & S_IWOTH) != 0)
        return true;
    return (file.st_mode & 0006) == 0 &&
           ((file.st_mode & 0060) == 0 || ((log.st_mode & S_IWGRP) != 0 && file.st_gid == log.st_gid));
}

// File systems whose mappings the processes of several machines do not
// share: a mutex there would not exclude them, and they would overwrite
// each other's view of it.
bool networkFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
        return true;
    default: return false;
    }
}

// A file, link, pipe or socket at the path that someone who may not write
// the log made: removed when this process may remove it (root, the
// folder's owner, or anyone in a folder without the sticky bit).
bool removeSquat(const std::string& path, const struct stat& seen) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           !S_ISDIR(now.st_mode) && ::unlink(path.c_str()) == 0;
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
            ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    LockFileDescriptor(const LockFileDescriptor&) = delete;
    LockFileDescriptor& operator=(const LockFileDescriptor&) = delete;
    int get() const { return fd_; }

    // Polled: only another opener's initialisation holds it, briefly.
    bool lock() {
        const auto deadline = std::chrono::steady_clock::now() + kInitialisationWait;
        while (!locked_) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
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

// The pages behind the mapping, reserved before it is touched: a full file
// system then refuses the lock here instead of killing the process with
// SIGBUS at its first record. Where fallocate is not supported, the bytes
// of a new file are written instead.
bool reserveSpace(int fd, bool fresh) {
    if (::fallocate(fd, 0, 0, static_cast<off_t>(kFileSize)) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (!fresh)
        return true;  // its maker wrote its bytes
    const char zeros[kFileSize] = {};
    return ::pwrite(fd, zeros, sizeof zeros, 0) == static_cast<ssize_t>(sizeof zeros);
}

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

// A generation no writer can have seen: of this making of the file.
uint64_t freshGeneration(const struct stat& file) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t mixed = (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
                           static_cast<uint64_t>(::getpid()) << 40 ^ static_cast<uint64_t>(file.st_ino) << 20;
    return mixed * 0x9E3779B97F4A7C15u | 1;
}

template <typename T>
T* at(void* base, std::size_t offset) {
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

class Opener {
public:
    Opener(const std::string& logPath, std::u16string& refusal)
        : path_(lockFilePath(logPath)), logPath_(logPath), refusal_(refusal) {}

    std::unique_ptr<LockFileMapping> map(bool mayReplace) {
        if (path_.empty()) {
            refusal_ = told("cannot place the lock of " + logPath_ + ": its path names no folder");
            return nullptr;
        }
        if (!readReference(logPath_, reference_))
            return failed("find the folder of");
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool created = fd >= 0;
        if (!created) {
            if (errno != EEXIST)
                return failed("create");
            // O_NONBLOCK: a pipe planted at the path must not keep the open waiting.
            fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        }
        if (fd < 0)
            return unopened(mayReplace);
        LockFileDescriptor file(fd);
        if (created)
            giveLogsRights(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return failed("read");
        if (!mayWrite(reference_, info.st_uid, info.st_gid))
            return squatted(info, mayReplace);
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1)
            return refused(kFileRule);
        const bool owned = info.st_uid == ::geteuid();
        if (!modeAllowed(reference_, info) ||
            (owned && reference_.logExists && (info.st_mode & 07777) != rightMode(reference_, info.st_gid))) {
            // Its owner puts it right; anyone else leaves it alone.
            if (!owned || ::fchmod(fd, rightMode(reference_, info.st_gid)) != 0)
                return refused(kFileRule);
        }
        if (networkFileSystem(fd))
            return refused("it is on a network file system, where processes of other machines cannot share it");
        if (!file.lock())
            return failed("initialise");
        if (::fstat(fd, &info) != 0)
            return failed("read");
        if (info.st_size != 0 && info.st_size != static_cast<off_t>(kFileSize))
            return refused(kFileRule);
        if (!reserveSpace(fd, info.st_size == 0))
            return failed("reserve space for");
        void* base = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED)
            return failed("map");
        if (!ready(base, info)) {
            ::munmap(base, kFileSize);
            return nullptr;
        }
        auto mapping = std::make_unique<LockFileMapping>();
        mapping->words = LockFileWords{at<pthread_mutex_t>(base, kMutexOffset), at<int64_t>(base, kSizeOffset),
                                       at<uint64_t>(base, kGenerationOffset), at<uint32_t>(base, kRetiredOffset)};
        mapping->device = info.st_dev;
        mapping->inode = info.st_ino;
        return mapping;
    }

private:
    // Under the flock: a state of 0 means that nobody has finished
    // initialising the file, so nobody can be using the mutex either.
    bool ready(void* base, const struct stat& info) {
        auto* state = at<uint32_t>(base, kStateOffset);
        const uint32_t seen = __atomic_load_n(state, __ATOMIC_ACQUIRE);
        if (seen == kReady && *at<uint32_t>(base, kMachineOffset) == kMachine)
            return true;
        if (seen != 0) {
            refused(kFileRule);
            return false;
        }
        std::memset(base, 0, kFileSize);
        if (!initialiseMutex(at<pthread_mutex_t>(base, kMutexOffset))) {
            refused("the system cannot make a robust process-shared mutex in it");
            return false;
        }
        *at<uint32_t>(base, kMachineOffset) = kMachine;
        *at<int64_t>(base, kSizeOffset) = -1;
        *at<uint64_t>(base, kGenerationOffset) = freshGeneration(info);
        __atomic_store_n(state, kReady, __ATOMIC_RELEASE);
        return true;
    }

    // A new lock file is entered by those who may write the log: as root,
    // it is given to the log's owner and group.
    void giveLogsRights(int fd) {
        if (!reference_.logExists)
            return;
        const uid_t owner = ::geteuid() == 0 ? reference_.log.st_uid : static_cast<uid_t>(-1);
        // A group this user is not in: the file keeps the user's, and the
        // group does not get in.
        const int given = ::fchown(fd, owner, reference_.log.st_gid);
        static_cast<void>(given);
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            const int changed = ::fchmod(fd, rightMode(reference_, info.st_gid));
            static_cast<void>(changed);
        }
    }

    std::unique_ptr<LockFileMapping> unopened(bool mayReplace) {
        const int error = errno;
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && !mayWrite(reference_, info.st_uid, info.st_gid))
            return squatted(info, mayReplace);
        if (error == ELOOP || error == EISDIR || error == ENXIO)
            return refused(kFileRule);
        errno = error;
        return failed("open");
    }

    std::unique_ptr<LockFileMapping> squatted(const struct stat& info, bool mayReplace) {
        if (mayReplace && removeSquat(path_, info))
            return map(false);
        return refused(kFileRule);
    }

    std::unique_ptr<LockFileMapping> refused(const char* rule) {
        refusal_ = told("refusing the lock file " + path_ + ": " + rule);
        return nullptr;
    }

    // Whatever else goes wrong is told with the system's reason.
    std::unique_ptr<LockFileMapping> failed(const char* step) {
        refusal_ = told("cannot " + std::string(step) + " the lock file " + path_ + ": " + std::strerror(errno));
        return nullptr;
    }

    const std::string path_;
    const std::string logPath_;
    std::u16string& refusal_;
    Reference reference_;
};

} // namespace

std::string lockFilePath(const std::string& logPath) {
    const std::size_t slash = logPath.rfind('/');
    if (slash == std::string::npos || slash + 1 == logPath.size())
        return {};
    return logPath + ".lock";
}

std::unique_ptr<LockFileMapping> mapLockFile(const std::string& logPath, std::u16string& refusal) {
    return Opener(logPath, refusal).map(true);
}

bool lockFileInPlace(const std::string& lockPath, const LockFileMapping& mapping) {
    struct stat info {};
    return ::stat(lockPath.c_str(), &info) == 0 && info.st_dev == mapping.device && info.st_ino == mapping.inode;
}

} // namespace wqim::platform
