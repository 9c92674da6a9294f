#include "logfiles/LogFile.h"

#include "logfiles/CopyNames.h"
#include "logfiles/LogFileBytes.h"
#include "platform/Errors.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

bool isReparsePoint(const std::u16string& path) {
    uint32_t attributes = 0;
    return platform::getFileAttributes(path, attributes) && (attributes & platform::kFileAttributeReparsePoint) != 0;
}

// A read-only link is deleted too, once its attribute is cleared.
bool deleteLink(const std::u16string& path) {
    if (platform::deleteFilePath(path))
        return true;
    uint32_t attributes = 0;
    return platform::lastError() == platform::kErrorAccessDenied && platform::getFileAttributes(path, attributes) &&
           (attributes & platform::kFileAttributeReadOnly) != 0 && platform::setFileAttributesNormal(path) &&
           platform::deleteFilePath(path);
}

} // namespace

void writeMark(FileHandle file) { platform::writeFile(file, kMark, sizeof kMark); }

void LogFile::useFile(const std::u16string& path) {
    name_ = platform::pathFileName(path);
    path_ = name_ == path ? std::u16string() : path;
}

void LogFile::setPath(const std::u16string& path) {
    path_ = path;
    name_ = platform::pathFileName(path_);
}

bool LogFile::useTempFolder() {
    std::u16string temp;
    if (!platform::tempFolderPath(temp))
        return false;
    if (!platform::pathIsDirectory(temp)) {
        const auto result = static_cast<uint32_t>(platform::createDirectoryTree(temp));
        if (result != 0 && result != platform::kErrorAlreadyExists && result != platform::kErrorFileExists)
            return false;
    }
    if (!platform::pathAppend(temp, name_))
        return false;
    path_ = temp;
    return true;
}

void LogFile::close() {
    if (handle_) {
        platform::closeFile(handle_);
        handle_ = nullptr;
    }
}

bool LogFile::inAnotherForm() const {
    unsigned char start[2] = {};
    std::size_t length = 0;
    // A file that cannot be read has nothing to set aside; an empty one is
    // one whose creator has not marked it yet.
    if (!platform::readFileStart(path_, start, sizeof start, length) || length == 0)
        return false;
    return !(length == 2 && ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF)));
}

bool LogFile::open(FileHandle& handle) const {
    if (inAnotherForm()) {
        if (handle) {
            platform::closeFile(handle);
            handle = nullptr;
        }
        // Appending UTF-16 records to someone's file in another form would
        // spoil both; such a file is left alone.
        if (!setAside()) {
            notices_.tell(u"refusing the log file " + path_ + u": it is not a UTF-16 log and cannot be set aside");
            return false;
        }
    }
    if (!clearReparsePoint(path_))
        return false;
    if (platform::openFileForWriting(path_, platform::FileOpening::kOpenExisting, handle)) {
        // Appended to as it is, unless nothing is in it yet.
        int64_t size = -1;
        if (platform::fileSize(handle, size) && size == 0)
            writeMark(handle);
        return true;
    }
    if (platform::openFileForWriting(path_, platform::FileOpening::kCreateNew, handle)) {
        writeMark(handle);
        return true;
    }
    // Made by someone else in between: theirs to mark.
    return platform::openFileForWriting(path_, platform::FileOpening::kOpenExisting, handle);
}

bool LogFile::append(const void* bytes, std::size_t size, platform::LogLockHandle lock, int64_t exactFrom,
                     int64_t& sizeAfter) {
    return platform::appendLogRecord(lock, handle_, bytes, size, exactFrom, sizeAfter);
}

bool LogFile::appendUnlocked(const void* bytes, std::size_t size, int64_t& sizeAfter) {
    return platform::appendRecordUnlocked(handle_, bytes, size, sizeAfter);
}

bool LogFile::followGeneration(platform::LogLockHandle lock) {
    const uint64_t generation = platform::logGeneration(lock);
    const bool moved = generationSeen_ && generation != generation_;
    generationSeen_ = true;
    generation_ = generation;
    // A name deleted or moved away changes no generation: records would go
    // on into a file that no name leads to.
    const uint64_t placeChecks = platform::logPlaceChecks(lock);
    const bool lookDue = placeChecks != placeChecks_;
    placeChecks_ = placeChecks;
    if (!moved && !(lookDue && handle_ && !platform::isFileAt(handle_, path_)))
        return false;
    close();
    open();
    return true;
}

void LogFile::sawGeneration(platform::LogLockHandle lock) {
    generationSeen_ = true;
    generation_ = platform::logGeneration(lock);
}

bool LogFile::followName() {
    if (!handle_ || platform::isFileAt(handle_, path_))
        return false;
    close();
    open();
    return true;
}

bool LogFile::clearReparsePoint(const std::u16string& path) const {
    switch (reparseState(path)) {
    case kFolderIsReparsePoint:
        notices_.tell(u"refusing the log file " + path + u": a folder on its way is a link");
        return false;
    case kFileIsReparsePoint:
        if (deleteLink(path))
            return true;
        notices_.tell(u"refusing the log file " + path + u": it is a link that cannot be removed");
        return false;
    default: return true;
    }
}

bool LogFile::setAside() const {
    if (reparseState(path_) != kNoReparsePoint || path_.empty())
        return false;
    std::u16string aside;
    return renameToCopyName(path_, path_, aside);
}

ReparseState LogFile::reparseState(const std::u16string& path) {
    if (isReparsePoint(path))
        return kFileIsReparsePoint;
    std::u16string current = path;
    for (;;) {
        std::u16string parent = current;
        if (!platform::getParentPath(parent) || parent == current)
            break;
        if (platform::isGivenFolder(parent))
            break;
        if (isReparsePoint(parent))
            return kFolderIsReparsePoint;
        current = parent;
    }
    return kNoReparsePoint;
}

bool LogFile::truncate() {
    if (!clearReparsePoint(path_))
        return false;
    close();
    // Emptied and marked again in two steps, a log whose rotating writer
    // died in between had records of others appended without the mark.
    FileHandle truncated = nullptr;
    if (!platform::openFileForWriting(path_, platform::FileOpening::kOpenExisting, truncated))
        return false;
    const bool cut = platform::setFileSize(truncated, kMarkSize);
    platform::closeFile(truncated);
    return cut;
}

} // namespace mira
