// Size rotation: when the live log has grown past the limit of its
// threshold, its content moves into a time-stamped copy beside it, the live
// file starts again with its mark and, before the next record, the
// environment header, and old copies are removed.
//
// All or nothing, for a writer killed at any step: the copy is written
// under a temporary name, the live log is cut back to its mark, and only
// then does the copy take its name. A temporary copy found later is
// settled by what the live log holds (OwnerDeathRepair.cpp).
#include <cstring>

#include "logfiles/CopyNames.h"
#include "logfiles/FileTarget.h"
#include "logging/LevelSwitches.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// The shared trace switch in the log's folder holding "keeplogs", up to a
// NUL or its end: one byte more than the word tells a longer text apart.
bool keepLogsSwitchSet(const std::u16string& logPath) {
    static constexpr char kWord[] = "keeplogs";
    const std::size_t separator = logPath.rfind(platform::pathSeparator());
    std::u16string switchPath;
    if (separator != std::u16string::npos)
        switchPath = logPath.substr(0, separator) + platform::pathSeparator();
    switchPath += kSharedTraceSwitch;
    char bytes[sizeof kWord + 1] = {};
    std::size_t read = 0;
    platform::readFileStart(switchPath, bytes, sizeof kWord, read);
    return std::strcmp(bytes, kWord) == 0;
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
    int64_t size = 0;
    if (!platform::fileSizeAt(filePath_, size))
        return false;
    if (size < limit) {
        failedRotationSize_ = 0;
        return true;
    }

    headerPending_ = true;
    if (file_) {
        platform::closeFile(file_);
        file_ = nullptr;
    }
    // A rotation that failed (a full disk) is tried again once the log has
    // grown by another limit, not at every record.
    std::u16string copy;
    failedRotationSize_ = rotate(copy) ? 0 : size;
    const bool reopened = openFile(file_);
    if (!keepLogs)
        removeOldLogs(copy);
    return reopened;
}

bool FileTarget::rotate(std::u16string& copy) {
    settleTemporaryCopy();
    const std::u16string temporary = temporaryCopyPath();
    if (!copyLogFile(filePath_, temporary) || !truncateLogFile()) {
        // The live log keeps its records; a copy that was made goes.
        platform::deleteFilePath(temporary);
        return false;
    }
    // A rename that fails leaves the copy for the next rotation to name.
    renameToCopyName(temporary, filePath_, copy);
    return true;
}

std::u16string FileTarget::temporaryCopyPath() const { return filePath_ + u".rotation.tmp"; }

bool FileTarget::copyLogFile(const std::u16string& source, const std::u16string& destination) {
    return clearReparsePoint(destination) && platform::copyFileContent(source, destination);
}

} // namespace mira
