/*
 * Creates folders, replaces and deletes files and reads file versions through the platform layer.
 * The functions keep no state between calls. writeFile does its work on a temporary file in a
 * fixed order: create, convert, write, flush, close and only then rename, with the temporary
 * deleted if a step after its creation fails for good.
 */
#include "util/FileOperations.h"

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
    // A file that already stands at the path gives false, without a log line.
    if (platform::pathExists(path))
        return platform::pathIsDirectory(path);
    const int32_t result = platform::createDirectoryTree(path);
    if (result == 0)
        return true;
    logUtility(WQIM_LEVEL_ERROR, kComponent, u"SHCreateDirectoryEx failed. Error: %d", result);
    return false;
}

// Written beside the file and moved over it: a reader, a disk that fills or
// a writer that dies never leaves a cut file at the path, only the old one
// or the new one.
bool writeFile(const std::u16string& path, const std::u16string& text) {
    platform::FileHandle file = nullptr;
    std::u16string temporary;
    if (!platform::createFileBeside(path, file, temporary)) {
        logUtility(WQIM_LEVEL_ERROR, kComponent, u"Failed to create file at path :%s Error:%d", path.c_str(),
                   lastErrorCode());
        return false;
    }
    std::string utf8;
    const bool converted = StringUtils::convertNativeToUTF8(text.c_str(), utf8);
    bool written = false;
    if (converted) {
        written = platform::writeFile(file, utf8.data(), utf8.size());
        if (written)
            platform::flushFile(file);
        else
            logUtility(WQIM_LEVEL_ERROR, kComponent, u"Failed to write in file ERROR_VAL:%d\n", lastErrorCode());
    }
    // Must come before the rename and the delete: createFileBeside opens the file without delete
    // sharing, so on Windows both would be refused while it is open.
    platform::closeFile(file);
    // Text that cannot be converted leaves an empty file, as it always has.
    if (written || !converted) {
        // When the conversion failed, the empty file still replaces the old one, but written is
        // false and so is the result.
        if (platform::renameFile(temporary, path, platform::ExistingFile::kReplace))
            return written;
        logUtility(WQIM_LEVEL_ERROR, kComponent, u"Failed to create file at path :%s Error:%d", path.c_str(),
                   lastErrorCode());
    }
    platform::deleteFilePath(temporary);
    return false;
}

bool deleteFile(const std::u16string& path) {
    // A file that is already gone counts as deleted.
    if (!platform::pathExists(path))
        return true;
    if (platform::deleteFilePath(path))
        return true;
    uint32_t attributes = 0;
    // Only a refusal that goes with the read-only attribute is tried again, and only once. If the
    // second attempt fails too, the file stays without that attribute.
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
    // Each 32-bit value packs two 16-bit numbers, the higher one first: 0x00010002 and 0x00030004
    // give 1.2.3.4.
    version = formatWide(u"%d.%d.%d.%d", static_cast<int>(block.fileVersionMS >> 16),
                         static_cast<int>(block.fileVersionMS & 0xFFFF), static_cast<int>(block.fileVersionLS >> 16),
                         static_cast<int>(block.fileVersionLS & 0xFFFF));
    return true;
}

} // namespace wqim::FileUtils
