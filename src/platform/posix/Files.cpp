#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/Unicode.h"
#include "platform/posix/MadeModes.h"
#include "platform/posix/NarrowPath.h"

namespace wqim::platform {
namespace {

bool isReadOnly(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

uint32_t readLittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A folder the library has just made: the mode it is given whatever the
// umask, through the folder itself, never a link put in its place.
void setMadeMode(const std::string& folder, mode_t mode) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fchmod(fd, mode);
    ::close(fd);
}

} // namespace

const uint32_t kErrorAccessDenied = EACCES;

bool pathExists(const std::u16string& path) {
    struct stat info;
    return ::lstat(narrowPath(path).c_str(), &info) == 0;
}

bool pathIsDirectory(const std::u16string& path) {
    struct stat info;
    return ::stat(narrowPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int32_t createDirectoryTree(const std::u16string& path) {
    if (faultDue(FaultCall::kFolderCreate))
        return static_cast<int32_t>(kErrorInjectedFault);
    const std::string target = narrowPath(path);
    if (target.empty())
        return ENOENT;
    for (std::size_t end = target.find('/', 1);; end = target.find('/', end + 1)) {
        const std::string part = target.substr(0, end);
        if (::mkdir(part.c_str(), kMadeFolderMode) == 0) {
            setMadeMode(part, kMadeFolderMode);
        } else {
            const int error = errno;
            struct stat info;
            if (error != EEXIST || ::stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return error;
        }
        if (end == std::string::npos)
            return 0;
    }
}

// kKeep: link and unlink, which unlike rename(2) never replace a file.
// kReplace: rename(2) replaces a link itself, but would also replace a pipe
// or a device, which no writer of the library ever put there.
bool renameFile(const std::u16string& from, const std::u16string& to, ExistingFile existing) {
    if (faultDue(FaultCall::kFileMove))
        return false;
    const std::string source = narrowPath(from);
    const std::string target = narrowPath(to);
    if (existing == ExistingFile::kKeep) {
        // In one step: a writer killed in the middle never leaves the file
        // under both names.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without it: link and unlink.
        if (::link(source.c_str(), target.c_str()) != 0)
            return false;
        if (::unlink(source.c_str()) != 0) {
            ::unlink(target.c_str());
            return false;
        }
        return true;
    }
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool deleteFilePath(const std::u16string& path) {
    if (faultDue(FaultCall::kFileDelete))
        return false;
    const std::string target = narrowPath(path);
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0)
        return false;
    if (isReadOnly(info)) {
        errno = EACCES;
        return false;
    }
    return ::unlink(target.c_str()) == 0;
}

bool getFileAttributes(const std::u16string& path, uint32_t& attributes) {
    struct stat info;
    if (::lstat(narrowPath(path).c_str(), &info) != 0)
        return false;
    // Tested first and alone: a link to a folder is reported as a reparse point without the
    // directory flag.
    if (S_ISLNK(info.st_mode))
        attributes = kFileAttributeReparsePoint;
    else if (S_ISDIR(info.st_mode))
        attributes = kFileAttributeDirectory;
    else
        attributes = kFileAttributeArchive | (isReadOnly(info) ? kFileAttributeReadOnly : 0);
    return true;
}

bool setFileAttributesNormal(const std::u16string& path) {
    const std::string target = narrowPath(path);
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0)
        return false;
    // Links stop here too, since chmod would follow one and change its target.
    if (!S_ISREG(info.st_mode))
        return true;
    // The other permission bits stay: 0444 becomes 0644.
    return ::chmod(target.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool readFixedFileVersion(const std::u16string& path, FixedFileVersion& version) {
    // Anyone who lays out the folder may put a link, a pipe or a device at
    // the path: it is opened without following a link or waiting for a
    // writer, and only a regular file is read, up to kVersionScanBytes.
    int fd;
    do {
        fd = ::open(narrowPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // signature, structure version, most and least significant version words
    constexpr std::size_t kBlock = 16;
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<unsigned char> buffer(kChunk + kBlock);
    std::size_t kept = 0;   // bytes carried over from the previous chunk
    uint64_t keptAt = 0;    // file offset of buffer[0]
    bool found = false;
    for (uint64_t scanned = 0; scanned < kVersionScanBytes;) {
        const ssize_t got = ::read(fd, buffer.data() + kept, kChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        scanned += static_cast<uint64_t>(got);
        const std::size_t size = kept + static_cast<std::size_t>(got);
        std::size_t i = static_cast<std::size_t>((4 - keptAt % 4) % 4);
        for (; i + kBlock <= size; i += 4) {
            if (readLittleEndian32(&buffer[i]) == kFixedFileInfoSignature &&
                readLittleEndian32(&buffer[i + 4]) == 0x00010000u) {
                version.signature = kFixedFileInfoSignature;
                version.fileVersionMS = readLittleEndian32(&buffer[i + 8]);
                version.fileVersionLS = readLittleEndian32(&buffer[i + 12]);
                found = true;
                break;
            }
        }
        if (found)
            break;
        // Keep the unexamined tail, from an aligned offset, for the next chunk.
        const std::size_t tail = i < size ? i : size;
        kept = size - tail;
        std::memmove(buffer.data(), buffer.data() + tail, kept);
        keptAt += tail;
    }
    ::close(fd);
    return found;
}

} // namespace wqim::platform
