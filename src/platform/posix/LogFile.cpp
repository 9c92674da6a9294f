#include "platform/LogFile.h"
#include "platform/FaultInjection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "platform/posix/FolderVariables.h"
#include "platform/posix/NarrowPath.h"

namespace wqim::platform {
namespace {

// fd 0 is a valid descriptor; the handle keeps null for "none". Its lowest
// bit tells an append handle, whose every write goes to the end by itself.
LogFileHandle toHandle(int fd, bool append) {
    return reinterpret_cast<LogFileHandle>(((static_cast<intptr_t>(fd) + 1) << 1) | (append ? 1 : 0));
}
int toFd(LogFileHandle handle) { return static_cast<int>((reinterpret_cast<intptr_t>(handle) >> 1) - 1); }
bool isAppendHandle(LogFileHandle handle) { return (reinterpret_cast<intptr_t>(handle) & 1) != 0; }

// O_NONBLOCK keeps a FIFO at the path from waiting for a reader; it is
// cleared once the file is known to be a regular one.
bool openRegular(const std::u16string& path, int flags, LogFileHandle& handle) {
    int fd;
    do {
        fd = ::open(narrowPath(path).c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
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
    handle = toHandle(fd, (flags & O_APPEND) != 0);
    return true;
}

} // namespace

// Every write of a log handle appends, so a line lands at the end of the
// file whoever wrote last, without a seek.
bool openLogFile(const std::u16string& path, LogFileDisposition disposition, LogFileHandle& handle) {
    if (faultDue(FaultCall::kLogFileOpen)) return false;
    int flags = O_WRONLY | O_APPEND;
    switch (disposition) {
    case LogFileDisposition::kOpenExisting: break;
    case LogFileDisposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case LogFileDisposition::kTruncateExisting: flags |= O_TRUNC; break;
    }
    return openRegular(path, flags, handle);
}

bool openLogFileForReading(const std::u16string& path, LogFileHandle& handle) {
    if (faultDue(FaultCall::kLogFileRead)) return false;
    return openRegular(path, O_RDONLY, handle);
}

bool logFileSize(LogFileHandle handle, int64_t& size) {
    struct stat info;
    if (!handle || ::fstat(toFd(handle), &info) != 0)
        return false;
    size = static_cast<int64_t>(info.st_size);
    return true;
}

bool readLogFile(LogFileHandle handle, void* data, std::size_t capacity, std::size_t& read) {
    if (!handle)
        return false;
    ssize_t got;
    do {
        got = ::read(toFd(handle), data, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    read = static_cast<std::size_t>(got);
    return true;
}

bool readLogFileAt(LogFileHandle handle, int64_t offset, void* data, std::size_t capacity, std::size_t& read) {
    if (!handle)
        return false;
    ssize_t got;
    do {
        got = ::pread(toFd(handle), data, capacity, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    read = static_cast<std::size_t>(got);
    return true;
}

bool setLogFileSize(LogFileHandle handle, int64_t size) {
    return handle && ::ftruncate(toFd(handle), static_cast<off_t>(size)) == 0;
}

bool seekLogFileEnd(LogFileHandle handle) {
    return handle && (isAppendHandle(handle) || ::lseek(toFd(handle), 0, SEEK_END) >= 0);
}

bool writeLogFile(LogFileHandle handle, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kLogFileWrite)) return false;
    if (!handle)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(toFd(handle), bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

namespace {

// The bytes of a record, in as many writes as the file takes; the count
// that reached it.
std::size_t appendAll(int fd, const char* bytes, std::size_t size) {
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

bool appendLogRecord(LogFileHandle handle, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kLogFileWrite)) return false;
    if (!handle)
        return false;
    const int fd = toFd(handle);
    const std::size_t done = appendAll(fd, static_cast<const char*>(data), size);
    if (done == size)
        return true;
    // Cut off the part that did reach the file; should that fail too,
    // nothing more can be done.
    struct stat info;
    if (done > 0 && ::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(done)) {
        const int cut = ::ftruncate(fd, info.st_size - static_cast<off_t>(done));
        static_cast<void>(cut);
    }
    return false;
}

bool appendLogRecordUnlocked(LogFileHandle handle, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kLogFileWrite)) return false;
    return handle && appendAll(toFd(handle), static_cast<const char*>(data), size) == size;
}

void closeLogFile(LogFileHandle handle) {
    if (handle)
        ::close(toFd(handle));
}

bool renameFile(const std::u16string& from, const std::u16string& to) {
    // link + unlink: unlike rename(), never replaces an existing file.
    const std::string source = narrowPath(from);
    const std::string target = narrowPath(to);
    if (::link(source.c_str(), target.c_str()) != 0)
        return false;
    if (::unlink(source.c_str()) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

// TMPDIR, else a folder of the user's own: /tmp itself is shared, and a
// suite folder there could be any local user's.
bool tempFolderPath(std::u16string& folder) {
    std::string path;
    if (!folderVariable("TMPDIR", path)) {
        path = "/tmp/wqim-" + std::to_string(::getuid());
        if (!privateFolder(path)) {
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                writeDebugOutput(unicode::utf8ToUtf16("WQIM: refusing the temp folder " + path +
                                                      ": it must be a folder of this user with mode 0700\n")
                                     .c_str());
            return false;
        }
    }
    std::u16string wide = unicode::utf8ToUtf16(path);
    if (wide.back() != u'/')
        wide.push_back(u'/');
    if (wide.size() >= kMaxPath)
        return false;
    folder = wide;
    return true;
}

} // namespace wqim::platform
