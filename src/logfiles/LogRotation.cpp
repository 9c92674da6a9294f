// Size rotation: when the live log has grown past the limit of its
// threshold, its content moves into a time-stamped copy beside it, the live
// file starts again with its mark and, before the next record, the
// environment header, and old copies are removed.
#include <cstring>

#include "logfiles/CopyNames.h"
#include "logfiles/FileTarget.h"
#include "logging/LevelSwitches.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// The shared trace switch in the log's folder starting with exactly "keeplogs".
bool keepLogsSwitchSet(const std::u16string& logPath) {
    const std::size_t separator = logPath.rfind(platform::pathSeparator());
    std::u16string switchPath;
    if (separator != std::u16string::npos)
        switchPath = logPath.substr(0, separator) + platform::pathSeparator();
    switchPath += kSharedTraceSwitch;
    char bytes[1024] = {};
    std::size_t read = 0;
    platform::readFileStart(switchPath, bytes, 9, read);
    return std::strcmp(bytes, "keeplogs") == 0;
}

} // namespace

int64_t FileTarget::sizeLimit() const {
    switch (threshold()) {
    case kLevelTrace: return 50 * 1024 * 1024;
    case kLevelDebug: return 20 * 1024 * 1024;
    default: return 10 * 1024 * 1024;
    }
}

bool FileTarget::checkLogSize() {
    // A line logged from inside the check (a failed deletion reports through
    // the utility sink, which writes back into this target under the same,
    // recursive lock) must not start a second rotation within the first.
    if (sizeCheckRunning_)
        return false;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(sizeCheckRunning_);
    const int64_t limit = sizeLimit();
    const bool keepLogs = keepLogsSwitchSet(filePath_);
    platform::FileHandle live = nullptr;
    if (!platform::openFileForReading(filePath_, live))
        return false;
    int64_t size = 0;
    const bool sized = platform::fileSize(live, size);
    platform::closeFile(live);
    if (!sized)
        return false;
    if (size < limit)
        return true;

    headerPending_ = true;
    if (file_) {
        platform::closeFile(file_);
        file_ = nullptr;
    }
    // The emptied live log gets its mark back at once, as it is reopened:
    // left empty, it would be taken for a file in the wrong form.
    if (copyLogFile(filePath_, timeStampedName(filePath_)))
        truncateLogFile();
    const bool reopened = openFile(file_);
    if (!keepLogs)
        removeOldLogs();
    return reopened;
}

bool FileTarget::copyLogFile(const std::u16string& source, const std::u16string& destination) {
    return clearReparsePoint(destination) && platform::copyFileContent(source, destination);
}

} // namespace mira
