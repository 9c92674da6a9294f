#include "platform/Files.h"
#include "platform/FaultInjection.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/MadeModes.h"
#include "platform/posix/NarrowPath.h"

namespace wqim::platform {
namespace {

constexpr std::size_t kKernelCopyChunk = 1 << 30;

int openRetrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, kMadeFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

namespace {

// Through the buffer, one of its fills or to the end of the source; false
// when a read or a write fails. finished: the source is at its end.
bool copyBuffered(int from, int to, bool oneFill, bool& finished) {
    char buffer[4096];
    for (;;) {
        const ssize_t read = ::read(from, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        for (ssize_t done = 0; done < read;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(read - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
        finished = read < static_cast<ssize_t>(sizeof buffer);
        if (finished || oneFill)
            return true;
    }
}

// The kernel copies without the bytes passing through here, which the
// writer that rotates waits for. False when it cannot (a file system that
// does not support it); the caller goes on from where it stopped.
bool copyInKernel(int from, int to) {
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kKernelCopyChunk, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The copy on the storage device: a source cut back after a power failure
// must not leave a copy the cache never wrote. What the source gained while
// the flush took its time follows, and is flushed too.
bool flushCopy(int from, int to) {
    if (faultDue(FaultCall::kLogCopyFlush) || ::fsync(to) != 0)
        return false;
    const off_t flushed = ::lseek(to, 0, SEEK_CUR);
    bool finished = false;
    if (!copyBuffered(from, to, false, finished))
        return false;
    return ::lseek(to, 0, SEEK_CUR) == flushed || ::fsync(to) == 0;
}

} // namespace

bool copyFileContent(const std::u16string& source, const std::u16string& destination) {
    const int from = openRetrying(narrowPath(source), O_RDONLY | O_NONBLOCK);
    if (from < 0)
        return false;
    // O_EXCL: an existing file of the name is left as it is.
    const int to = openRetrying(narrowPath(destination), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (to < 0) {
        ::close(from);
        return false;
    }
    ::fchmod(to, kMadeFileMode);
    // The first part goes through the buffer: a copy that fails after it
    // leaves a partial copy, as a kill in the middle would.
    bool finished = false;
    bool copied = copyBuffered(from, to, true, finished) && !faultDue(FaultCall::kLogCopy);
    if (copied && !finished && !copyInKernel(from, to))
        copied = copyBuffered(from, to, false, finished);
    copied = copied && flushCopy(from, to);
    ::close(to);
    ::close(from);
    return copied;
}

bool listMatchingEntries(const std::u16string& pattern, std::vector<std::u16string>& names) {
    const std::string text = narrowPath(pattern);
    const std::size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const std::string wildcard = slash == std::string::npos ? text : text.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    std::vector<std::u16string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::fnmatch(wildcard.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
            found.push_back(unicode::utf8ToUtf16(entry->d_name));
    }
    ::closedir(dir);
    names = std::move(found);
    return true;
}

bool fileModifiedTime(const std::u16string& path, uint64_t& ticks) {
    struct stat status {};
    if (::lstat(narrowPath(path).c_str(), &status) != 0)
        return false;
    // From 1970 to 1601: 11,644,473,600 seconds.
    const int64_t seconds = static_cast<int64_t>(status.st_mtim.tv_sec) + 11644473600LL;
    if (seconds < 0)
        return false;
    ticks = static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100u;
    return true;
}

int compareUserText(const std::u16string& a, const std::u16string& b) { return a.compare(b); }

} // namespace wqim::platform
