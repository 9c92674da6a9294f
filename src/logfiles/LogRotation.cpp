#include "logfiles/LogRotation.h"

#include <cstring>

#include "logfiles/CopyNames.h"
#include "logfiles/OldLogRemoval.h"
#include "logfiles/OwnerDeathRepair.h"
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

int64_t SizeRotation::sizeLimit(LogLevel threshold) {
    switch (threshold) {
    case kLevelTrace: return 50 * 1024 * 1024;
    case kLevelDebug: return 20 * 1024 * 1024;
    default: return 10 * 1024 * 1024;
    }
}

bool SizeRotation::due(LogLevel threshold) const {
    // A busy log reaches the size limit long before fifteen minutes pass.
    return lastRecordTime_ - lastCheckTime_ >= kSizeCheckInterval ||
           knownSize_ >= sizeLimit(threshold) + failedRotationSize_;
}

int64_t SizeRotation::exactSizeFrom(LogLevel threshold) const {
    constexpr int64_t kExactSizeMargin = 256 * 1024;
    return sizeLimit(threshold) + failedRotationSize_ - kExactSizeMargin;
}

void SizeRotation::checked() {
    lastCheckTime_ = lastRecordTime_;
    knownSize_ = 0;
}

bool SizeRotation::check(LogFile& file, LogLevel threshold, bool& headerPending, platform::LogLockHandle lock) {
    const int64_t limit = sizeLimit(threshold);
    const bool keepLogs = keepLogsSwitchSet(file.path());
    int64_t size = 0;
    if (!platform::fileSizeAt(file.path(), size))
        return false;
    // A writer without the lock may have given the file its copy's name.
    file.followName();
    if (size < limit) {
        failedRotationSize_ = 0;
        return true;
    }
    // A lock whose file is gone from its place excludes nobody else: the
    // next turn moves to the one there.
    if (lock && !platform::logLockInPlace(lock))
        return false;

    headerPending = true;
    file.close();
    // A rotation that failed (a full disk) is tried again once the log has
    // grown by another limit, not at every record.
    std::u16string copy;
    failedRotationSize_ = rotate(file, lock, copy) ? 0 : size;
    const bool reopened = file.open();
    // A new live log, where the old one took its copy's name, is the log
    // its writers could write before.
    if (reopened && !copy.empty() && (!lock || platform::rotatesByRename()))
        file.takeModeAndOwnerOf(copy);
    if (lock) {
        file.sawGeneration(lock);
        platform::keepLogSize(lock, platform::kUnknownLogSize);
    }
    removalDue_ = !keepLogs;
    justMade_ = copy;
    return reopened;
}

void SizeRotation::removeOldCopies(const std::u16string& livePath) {
    if (!removalDue_)
        return;
    removalDue_ = false;
    removeOldLogs(livePath, justMade_);
}

bool SizeRotation::rotate(LogFile& file, platform::LogLockHandle lock, std::u16string& copy) {
    if (lock && !platform::rotatesByRename())
        return copyAndCut(file, copy);
    // First, so that a writer killed after it costs the others a reopening
    // at most: they find the live log, or make it, by its name.
    if (lock)
        platform::advanceLogGeneration(lock);
    return renameToCopyName(file.path(), file.path(), copy);
}

bool SizeRotation::copyAndCut(LogFile& file, std::u16string& copy) {
    settleTemporaryCopy(file.path());
    const std::u16string temporary = temporaryCopyPath(file.path());
    if (!copyLogFile(file, file.path(), temporary) || !file.truncate()) {
        // The live log keeps its records; a copy that was made goes.
        platform::deleteFilePath(temporary);
        return false;
    }
    // A rename that fails leaves the copy for the next rotation to name.
    renameToCopyName(temporary, file.path(), copy);
    return true;
}

bool SizeRotation::copyLogFile(const LogFile& file, const std::u16string& source, const std::u16string& destination) {
    return file.clearReparsePoint(destination) && platform::copyFileContent(source, destination);
}

} // namespace mira
