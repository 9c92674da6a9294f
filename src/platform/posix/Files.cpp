#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/NarrowPath.h"

namespace wqim::platform {
namespace {

bool isReadOnly(const struct stat& info) { return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

// O_NONBLOCK: a FIFO at the path fails at once instead of waiting for a
// reader; regular files ignore it.
int openNoFollow(const std::string& path, int extraFlags) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | extraFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

uint32_t readLittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

const uint32_t kErrorAccessDenied = EACCES;

bool pathFileExists(const std::u16string& path) {
    struct stat info;
    return ::lstat(narrowPath(path).c_str(), &info) == 0;
}

bool pathIsDirectory(const std::u16string& path) {
    struct stat info;
    return ::stat(narrowPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int32_t createDirectoryTree(const std::u16string& path) {
    const std::string target = narrowPath(path);
    if (target.empty())
        return ENOENT;
    for (std::size_t end = target.find('/', 1);; end = target.find('/', end + 1)) {
        const std::string part = target.substr(0, end);
        if (::mkdir(part.c_str(), 0777) != 0) {
            const int error = errno;
            struct stat info;
            if (error != EEXIST || ::stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return error;
        }
        if (end == std::string::npos)
            return 0;
    }
}

bool openFileForReplace(const std::u16string& path, FileHandle& file) {
    const std::string target = narrowPath(path);
    int fd = openNoFollow(target, O_TRUNC);
    if (fd < 0 && errno == ELOOP) {
        // A link at the path: replace the link itself, never write through it.
        if (::unlink(target.c_str()) != 0)
            return false;
        fd = openNoFollow(target, O_EXCL);
    }
    if (fd < 0)
        return false;
    // O_NOFOLLOW does not stop at a FIFO or a device; only regular files.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    file.value = fd;
    return true;
}

bool writeFileBytes(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file.value), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void flushFile(FileHandle file) { ::fsync(static_cast<int>(file.value)); }

void closeFile(FileHandle file) {
    if (file.value >= 0)
        ::close(static_cast<int>(file.value));
}

bool deleteFilePath(const std::u16string& path) {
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
    if (!S_ISREG(info.st_mode))
        return true;
    return ::chmod(target.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool readFixedFileVersion(const std::u16string& path, FixedFileVersion& version) {
    const int fd = ::open(narrowPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // signature, structure version, most and least significant version words
    constexpr std::size_t kBlock = 16;
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<unsigned char> buffer(kChunk + kBlock);
    std::size_t kept = 0;   // bytes carried over from the previous chunk
    uint64_t keptAt = 0;    // file offset of buffer[0]
    bool found = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + kept, kChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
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
