// Standard error as the debugger output, written so that it never waits:
// the console target writes inside the log file's lock, and a pipe that
// nobody reads would otherwise hold that lock, and every process waiting
// for it, for good. A pipe or a terminal gets a description of its own
// opened without blocking (through /proc/self/fd/2, so that the host's own
// standard error keeps its flags); a socket is sent to without waiting; a
// regular file takes its writes as they come.
#include "platform/DebugOutput.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/Unicode.h"

namespace wqim::platform {
namespace {

enum class Way { kNone, kDirect, kSocket, kOwnDescription };

// Where text for standard error goes, for the file standard error is now.
struct Channel {
    dev_t device = 0;
    ino_t inode = 0;
    Way way = Way::kNone;  // none yet, or a pipe without a reader
    int fd = -1;       // the description of its own, for kOwnDescription
    uint64_t lost = 0; // texts not taken since the last one that was
};

// Never destroyed: a host thread may write while the library's statics go.
std::mutex& channelMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}
Channel& channel() {
    static Channel* const state = new Channel;
    return *state;
}

void follow(Channel& c, const struct stat& info) {
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = -1;
    c.device = info.st_dev;
    c.inode = info.st_ino;
    if (S_ISSOCK(info.st_mode)) {
        c.way = Way::kSocket;
    } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        // A pipe without a reader cannot be opened so: its lines are lost.
        c.fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        c.way = c.fd >= 0 ? Way::kOwnDescription : Way::kNone;
    } else {
        c.way = Way::kDirect;
    }
}

// Whether a pipe has room for size bytes now; writes of more than PIPE_BUF
// bytes could otherwise be cut.
bool pipeHasRoom(int fd, std::size_t size) {
    int queued = 0;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    return capacity < 0 || ::ioctl(fd, FIONREAD, &queued) != 0 ||
           static_cast<std::size_t>(capacity - queued) >= size;
}

// One write that does not wait, with SIGPIPE (a reader that went away)
// kept from the host: true when all of it was taken.
bool writeAtOnce(const Channel& c, const std::string& bytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t done = 0;
    bool broken = false;
    while (done < bytes.size()) {
        ssize_t written = -1;
        switch (c.way) {
        case Way::kSocket:
            written = ::send(STDERR_FILENO, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        case Way::kOwnDescription:
            if (done == 0 && !pipeHasRoom(c.fd, bytes.size()))
                break;
            written = ::write(c.fd, bytes.data() + done, bytes.size() - done);
            break;
        case Way::kDirect: written = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done); break;
        case Way::kNone: break;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            broken = written < 0 && errno == EPIPE;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (broken && !alreadyPending) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return done == bytes.size();
}

void emit(const std::string& bytes) {
    const std::lock_guard<std::mutex> guard(channelMutex());
    Channel& c = channel();
    struct stat info {};
    if (::fstat(STDERR_FILENO, &info) != 0)
        return;  // no standard error: nobody to tell
    // A pipe that had no reader is tried again: one may have come since.
    if (c.way == Way::kNone || info.st_dev != c.device || info.st_ino != c.inode)
        follow(c, info);
    // The count goes out with the next text that is taken, in the same write.
    const std::string text = c.lost == 0 ? bytes
                                         : "WQIM: " + std::to_string(c.lost) +
                                               " lines of debugger output were lost: standard error did not take "
                                               "them\n" + bytes;
    if (writeAtOnce(c, text))
        c.lost = 0;
    else
        ++c.lost;
}

} // namespace

bool debugOutputEnabled() {
    const char* enabled = std::getenv("WQIM_DEBUG_OUTPUT");
    return enabled && *enabled;
}

void writeDebugOutput(const char16_t* text) {
    if (!text || !debugOutputEnabled())
        return;
    emit(unicode::utf16ToUtf8(text, unicode::length(text)));
}

void writeDebugOutputLine(const char16_t* line) {
    if (!line || !debugOutputEnabled())
        return;
    emitDebugOutputLine(line, unicode::length(line));
}

void emitDebugOutputLine(const char16_t* line, std::size_t length) {
    std::string bytes = unicode::utf16ToUtf8(line, length);
    bytes.push_back('\n');
    emit(bytes);
}

} // namespace wqim::platform
