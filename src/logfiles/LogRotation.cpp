#include <cstring>

#include "logfiles/LogFileNames.h"
#include "logging/ByteOrderMark.h"
#include "logging/LogTargetDefault.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// "vrt.trace" in the log's folder starting with exactly "keeplogs".
bool keepLogsSwitchSet(const std::u16string& logPath) {
    const std::size_t separator = logPath.rfind(platform::pathSeparator());
    std::u16string switchPath;
    if (separator != std::u16string::npos)
        switchPath = logPath.substr(0, separator) + platform::pathSeparator();
    switchPath += u"vrt.trace";
    char bytes[1024] = {};
    std::size_t read = 0;
    platform::readFileStart(switchPath, bytes, 9, read);
    return std::strcmp(bytes, "keeplogs") == 0;
}

// The emptied live log gets its byte-order mark back at once: left empty, it
// would be taken for a file in the wrong form when it is reopened.
void restoreMark(const std::u16string& path, LogEncoding encoding) {
    platform::FileHandle live = nullptr;
    if (!platform::openFileForWriting(path, platform::FileOpening::kOpenExisting, live))
        return;
    int64_t size = 0;
    if (platform::fileSize(live, size) && size == 0)
        writeByteOrderMark(live, encoding);
    platform::closeFile(live);
}

} // namespace

int64_t LogTargetDefault::sizeLimit() const {
    switch (threshold) {
    case kLevelTrace: return 50 * 1024 * 1024;
    case kLevelDebug: return 20 * 1024 * 1024;
    default: return 10 * 1024 * 1024;
    }
}

// Runs inside a locked record before it can give the lock back: nothing may
// escape.
bool LogTargetDefault::checkLogSize() try {
    // A line logged from inside the check (a failed deletion reports through
    // the utility sink, which writes back into this target under the same,
    // recursive lock) must not start a second rotation within the first.
    if (sizeCheckRunning)
        return false;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(sizeCheckRunning);
    const int64_t limit = sizeLimit();
    const bool keepLogs = keepLogsSwitchSet(filePath);
    platform::FileHandle live = nullptr;
    if (!platform::openFileForReading(filePath, live))
        return false;
    int64_t size = 0;
    const bool sized = platform::fileSize(live, size);
    platform::closeFile(live);
    if (!sized)
        return false;
    if (size < limit)
        return true;

    headerPending = true;
    if (fileHandle) {
        platform::closeFile(fileHandle);
        fileHandle = nullptr;
    }
    std::u16string copyPath = filePath;
    timeStampedName(copyPath);
    if (copyLogFile(filePath, copyPath)) {
        truncateLogFile();
        restoreMark(filePath, encoding);
    }
    const bool reopened = openFile(fileHandle);
    if (!keepLogs)
        removeOldLogs();
    return reopened;
} catch (...) {
    return false;  // out of memory on the way: the next locked write checks again
}

bool LogTargetDefault::copyLogFile(const std::u16string& source, const std::u16string& destination) try {
    return clearReparsePoint(destination) && platform::copyFileContent(source, destination);
} catch (...) {
    return false;
}

} // namespace mira
