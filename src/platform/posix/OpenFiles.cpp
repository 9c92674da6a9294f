#include "platform/FaultInjection.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/Unicode.h"
#include "platform/posix/MadeModes.h"
#include "platform/posix/NarrowPath.h"

namespace wqim::platform {
namespace {

// fd 0 is a valid descriptor; the handle keeps null for "none". Its lowest
// bit tells an append handle, whose every write goes to the end by itself.
FileHandle toHandle(int fd, bool append) {
    return reinterpret_cast<FileHandle>(((static_cast<intptr_t>(fd) + 1) << 1) | (append ? 1 : 0));
}
int toFd(FileHandle file) { return static_cast<int>((reinterpret_cast<intptr_t>(file) >> 1) - 1); }
bool isAppendHandle(FileHandle file) { return (reinterpret_cast<intptr_t>(file) & 1) != 0; }

// O_NONBLOCK keeps a FIFO at the path from waiting for a reader; it is
// cleared once the file is known to be a regular one.
bool openRegular(const std::u16string& path, int flags, FileHandle& file) {
    int fd;
    do {
        fd = ::open(narrowPath(path).c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kMadeFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Created only with O_EXCL, so the file is this call's own.
    if ((flags & O_CREAT) != 0)
        ::fchmod(fd, kMadeFileMode);
    file = toHandle(fd, (flags & O_APPEND) != 0);
    return true;
}

// The bytes, in as many writes as the file takes; the count that reached it.
std::size_t writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

} // namespace

// Every write of a handle for writing appends, so a line lands at the end of
// the file whoever wrote last, without a seek.
bool openFileForWriting(const std::u16string& path, FileOpening opening, FileHandle& file) {
    if (faultDue(FaultCall::kLogFileOpen) || (opening == FileOpening::kCreateNew && faultDue(FaultCall::kLogFileCreate)))
        return false;
    int flags = O_WRONLY | O_APPEND;
    switch (opening) {
    case FileOpening::kOpenExisting: break;
    case FileOpening::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileOpening::kTruncateExisting: flags |= O_TRUNC; break;
    }
    return openRegular(path, flags, file);
}

bool openFileForReading(const std::u16string& path, FileHandle& file) {
    if (faultDue(FaultCall::kLogFileRead))
        return false;
    return openRegular(path, O_RDONLY, file);
}

bool createFileBeside(const std::u16string& path, FileHandle& file, std::u16string& temporary) {
    if (faultDue(FaultCall::kFileCreate))
        return false;
    static std::atomic<unsigned> counter{0};
    const std::string target = narrowPath(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "." + name + "." + std::to_string(::getpid()) + "." +
                                      std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        int fd;
        do {
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMadeFileMode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            ::fchmod(fd, kMadeFileMode);
            file = toHandle(fd, false);
            temporary = unicode::utf8ToUtf16(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool fileSize(FileHandle file, int64_t& size) {
    struct stat info;
    if (!file || ::fstat(toFd(file), &info) != 0)
        return false;
    size = static_cast<int64_t>(info.st_size);
    return true;
}

bool readFile(FileHandle file, void* data, std::size_t capacity, std::size_t& read) {
    if (!file)
        return false;
    ssize_t got;
    do {
        got = ::read(toFd(file), data, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    read = static_cast<std::size_t>(got);
    return true;
}

bool readFileAt(FileHandle file, int64_t offset, void* data, std::size_t capacity, std::size_t& read) {
    if (!file)
        return false;
    ssize_t got;
    do {
        got = ::pread(toFd(file), data, capacity, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    read = static_cast<std::size_t>(got);
    return true;
}

bool setFileSize(FileHandle file, int64_t size) {
    if (faultDue(FaultCall::kFileTruncate))
        return false;
    return file && ::ftruncate(toFd(file), static_cast<off_t>(size)) == 0;
}

bool writeFile(FileHandle file, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kFileWrite))
        return false;
    return file && writeAll(toFd(file), static_cast<const char*>(data), size) == size;
}

namespace {

// One whole record at the end of the file; sizeAfter, when asked, the
// file's size with it.
bool appendWhole(FileHandle file, const void* data, std::size_t size, int64_t* sizeAfter) {
    if (faultDue(FaultCall::kLogFileWrite))
        return false;
    if (!file)
        return false;
    const int fd = toFd(file);
    if (!isAppendHandle(file) && ::lseek(fd, 0, SEEK_END) < 0)
        return false;
    const std::size_t done = writeAll(fd, static_cast<const char*>(data), size);
    if (done == size) {
        // An append leaves the offset at the end of what it wrote.
        const off_t end = sizeAfter ? ::lseek(fd, 0, SEEK_CUR) : -1;
        if (end >= 0)
            *sizeAfter = static_cast<int64_t>(end);
        return true;
    }
    // Cut off the part that did reach the file; should that fail too,
    // nothing more can be done.
    struct stat info;
    if (done > 0 && ::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(done)) {
        const int cut = ::ftruncate(fd, info.st_size - static_cast<off_t>(done));
        static_cast<void>(cut);
    }
    return false;
}

} // namespace

bool appendRecord(FileHandle file, const void* data, std::size_t size, int64_t& sizeAfter) {
    return appendWhole(file, data, size, &sizeAfter);
}

bool appendRecord(FileHandle file, const void* data, std::size_t size) {
    return appendWhole(file, data, size, nullptr);
}

bool appendRecordUnlocked(FileHandle file, const void* data, std::size_t size, int64_t& sizeAfter) {
    if (faultDue(FaultCall::kLogFileWrite))
        return false;
    if (!file || writeAll(toFd(file), static_cast<const char*>(data), size) != size)
        return false;
    const off_t end = ::lseek(toFd(file), 0, SEEK_CUR);
    if (end >= 0)
        sizeAfter = static_cast<int64_t>(end);
    return true;
}

bool isFileAt(FileHandle file, const std::u16string& path) {
    struct stat open {}, named {};
    return file && ::fstat(toFd(file), &open) == 0 && ::stat(narrowPath(path).c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void takeModeAndOwnerOf(FileHandle file, const std::u16string& path) {
    struct stat like {};
    if (!file || ::stat(narrowPath(path).c_str(), &like) != 0 || !S_ISREG(like.st_mode))
        return;
    const int fd = toFd(file);
    // The owner first: giving a file away clears its set-id bits, and a
    // group this process is not in is refused, the owner's alone then.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0) {
        // Neither owner nor group could be given: the file stays this
        // process's own, with the permissions below.
    }
    ::fchmod(fd, like.st_mode & 0777);
}

void flushFile(FileHandle file) {
    if (file)
        ::fsync(toFd(file));
}

void closeFile(FileHandle file) {
    if (file)
        ::close(toFd(file));
}

} // namespace wqim::platform
