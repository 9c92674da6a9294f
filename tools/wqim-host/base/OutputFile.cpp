#include "OutputFile.h"

#include "System.h"

#ifdef _WIN32
#include <fstream>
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

#endif

} // namespace wqimhost
