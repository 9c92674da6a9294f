// File operations of FileUtils.
#include "util/FileUtils.h"

#include <cstdint>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "util/Format.h"
#include "util/StringUtils.h"
#include "util/UtilityLog.h"

namespace wqim::FileUtils {
namespace {

constexpr const char16_t* kComponent = u"FileUtils";

int lastErrorCode() { return static_cast<int>(platform::lastError()); }

} // namespace

bool createDirectory(const std::u16string& path) {
    if (platform::pathFileExists(path))
        return platform::pathIsDirectory(path);
    const int32_t result = platform::createDirectoryTree(path);
    if (result == 0)
        return true;
    logUtility(WQIM_LEVEL_ERROR, kComponent, u"SHCreateDirectoryEx failed. Error: %d", result);
    return false;
}

bool writeFile(const std::u16string& path, const std::u16string& text) {
    platform::FileHandle file;
    if (!platform::openFileForReplace(path, file)) {
        logUtility(WQIM_LEVEL_ERROR, kComponent, u"Failed to create file at path :%s Error:%d", path.c_str(),
                   lastErrorCode());
        return false;
    }
    bool written = false;
    std::string utf8;
    if (StringUtils::convertNativeToUTF8(text.c_str(), utf8)) {
        written = platform::writeFileBytes(file, utf8.data(), utf8.size());
        if (written)
            platform::flushFile(file);
        else
            logUtility(WQIM_LEVEL_ERROR, kComponent, u"Failed to write in file ERROR_VAL:%d\n", lastErrorCode());
    }
    platform::closeFile(file);
    return written;
}

bool deleteFile(const std::u16string& path) {
    if (!platform::pathFileExists(path))
        return true;
    if (platform::deleteFilePath(path))
        return true;
    uint32_t attributes = 0;
    if (platform::lastError() == platform::kErrorAccessDenied && platform::getFileAttributes(path, attributes) &&
        (attributes & platform::kFileAttributeReadOnly) != 0) {
        logUtility(WQIM_LEVEL_DEBUG, kComponent,
                   u"File '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only attr and retry "
                   u"deleting",
                   path.c_str(), static_cast<int>(attributes));
        if (platform::setFileAttributesNormal(path) && platform::deleteFilePath(path))
            return true;
    }
    logUtility(WQIM_LEVEL_ERROR, kComponent, u"Failed to delete file: '%s' LastError:%d", path.c_str(),
               lastErrorCode());
    return false;
}

bool getFileVersion(const std::u16string& path, std::u16string& version) {
    platform::FixedFileVersion block;
    if (!platform::readFixedFileVersion(path, block) || block.signature != platform::kFixedFileInfoSignature)
        return false;
    version = formatWide(u"%d.%d.%d.%d", static_cast<int>(block.fileVersionMS >> 16),
                         static_cast<int>(block.fileVersionMS & 0xFFFF), static_cast<int>(block.fileVersionLS >> 16),
                         static_cast<int>(block.fileVersionLS & 0xFFFF));
    return true;
}

} // namespace wqim::FileUtils
