#include "OutputFile.h"

#include "System.h"

#ifdef _WIN32
#include <fstream>
#include <windows.h>
#else
#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wqimhost {

OutputFile::~OutputFile() {
    // The stream first: it writes through the buffer as it goes.
    if (stream_)
        stream_->flush();
    stream_.reset();
    buffer_.reset();
}

#ifdef _WIN32

bool OutputFile::open(const fs::path& path, Mode mode, std::string& problem) {
    auto file = std::make_unique<std::filebuf>();
    if (!file->open(path, std::ios::out | std::ios::binary | (mode == Mode::kAppend ? std::ios::app : std::ios::trunc))) {
        problem = "cannot write " + pathText(path);
        return false;
    }
    buffer_ = std::move(file);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return true;
}

bool replaceFile(const fs::path& path, const std::string& bytes, std::string& problem) {
    fs::path beside = path;
    beside += ".new";
    HANDLE file = CreateFileW(beside.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = "cannot write " + pathText(beside);
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok || !MoveFileExW(beside.wstring().c_str(), path.wstring().c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(beside.wstring().c_str());
        problem = (ok ? "cannot replace " + pathText(path) : "cannot write " + pathText(beside));
        return false;
    }
    return true;
}

#else

namespace {

// Whether the link at path lies where another user could have put it to
// choose what the tool writes: a sticky folder everyone may write, the
// link neither the user's own nor the folder owner's.
bool strangersLink(const fs::path& path, const struct stat& link) {
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0)
        return true;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

} // namespace

bool OutputFile::open(const fs::path& path, Mode mode, std::string& problem) {
    const std::string refused = "will not write through " + pathText(path) + ": ";
    struct stat link {};
    bool follow = false;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (strangersLink(path, link)) {
            problem = refused + "a link of another user's in a folder everyone may write";
            return false;
        }
        follow = true;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : O_TRUNC) |
                      (follow ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem = errno == ELOOP ? refused + "a link appeared at it" : "cannot write " + pathText(path);
        return false;
    }
    // The buffer owns the descriptor from here on and closes it.
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(
        fd, std::ios::out | std::ios::binary | (mode == Mode::kAppend ? std::ios::app : std::ios::trunc));
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return true;
}

bool replaceFile(const fs::path& path, const std::string& bytes, std::string& problem) {
    fs::path beside = path;
    beside += ".new";
    // What a kill left there, or a link another put there: never written through.
    if (::unlink(beside.c_str()) != 0 && errno != ENOENT) {
        problem = "cannot write " + pathText(beside) + ": it is there and cannot be removed";
        return false;
    }
    int fd;
    do {
        fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        problem = "cannot write " + pathText(beside);
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        done += ok ? static_cast<std::size_t>(wrote) : 0;
    }
    // On the disk before the name: a crash never leaves an empty file at path.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(beside.c_str(), path.c_str()) != 0) {
        ::unlink(beside.c_str());
        problem = ok ? "cannot replace " + pathText(path) : "cannot write " + pathText(beside);
        return false;
    }
    return true;
}

#endif

} // namespace wqimhost
