/*
 * Works on files and folders by path through Win32 and shell calls, holding no state between
 * calls. A failure comes back as false, or as an error code from createDirectoryTree(). Creating,
 * moving and deleting ask faultDue() first, so an injected fault fails them before the disk is
 * touched. Replacing a file and reading a version take several steps, and both look for reparse
 * points before going on.
 */
#include "platform/Files.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/windows/WideText.h"

namespace wqim::platform {

const uint32_t kErrorAccessDenied = ERROR_ACCESS_DENIED;

bool pathExists(const std::u16string& path) { return !path.empty() && PathFileExistsW(wide(path)) != FALSE; }

bool pathIsDirectory(const std::u16string& path) { return PathIsDirectoryW(wide(path)) != FALSE; }

// Zero is success. A folder that already exists gives a nonzero code too, which the caller has to
// tell from a real failure.
int32_t createDirectoryTree(const std::u16string& path) {
    if (faultDue(FaultCall::kFolderCreate))
        return static_cast<int32_t>(kErrorInjectedFault);
    return static_cast<int32_t>(SHCreateDirectoryExW(nullptr, wide(path), nullptr));
}

bool renameFile(const std::u16string& from, const std::u16string& to, ExistingFile existing) {
    if (faultDue(FaultCall::kFileMove))
        return false;
    // MoveFileW fails when the target exists, which is what keeps the existing file.
    if (existing == ExistingFile::kKeep)
        return MoveFileW(wide(from), wide(to)) != FALSE;
    // The link itself goes, so that the move cannot land on what it names.
    const DWORD attributes = GetFileAttributesW(wide(to));
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing target would
    // pass for a link.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const BOOL removed =
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(wide(to)) : DeleteFileW(wide(to));
        if (!removed)
            return false;
    }
    // A reader, such as the host's browser control, may hold the old file
    // for a moment: up to half a second is waited for it to let go.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        // Attempts 0 to 100 make 101 tries with 100 sleeps of 5 ms between them. A target that is
        // denied for good costs the whole wait too.
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 100)
            return false;
        Sleep(5);
    }
}

bool deleteFilePath(const std::u16string& path) {
    if (faultDue(FaultCall::kFileDelete))
        return false;
    return DeleteFileW(wide(path)) != FALSE;
}

bool getFileAttributes(const std::u16string& path, uint32_t& attributes) {
    const DWORD value = GetFileAttributesW(wide(path));
    if (value == INVALID_FILE_ATTRIBUTES)
        return false;
    attributes = value;
    return true;
}

bool setFileAttributesNormal(const std::u16string& path) {
    return SetFileAttributesW(wide(path), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool readFixedFileVersion(const std::u16string& path, FixedFileVersion& version) {
    // A reparse point, a folder or a device at the path is not the
    // application: the version is read only from a file on a disk.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The flags open a link itself rather than its target, and let a folder open at all, so that
    // the attributes below can rule both out.
    const HANDLE file = CreateFileW(wide(path), FILE_READ_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                         (information.dwFileAttributes & notAFile) == 0;
    CloseHandle(file);
    if (!regular)
        return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide(path), &ignored);
    if (size == 0)
        return false;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoW(wide(path), 0, size, buffer.data()))
        return false;
    void* block = nullptr;
    UINT length = 0;
    // The root block lies inside buffer, so its numbers are copied out before buffer goes.
    if (!VerQueryValueW(buffer.data(), L"\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO) || !block)
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    version.signature = info->dwSignature;
    version.fileVersionMS = info->dwFileVersionMS;
    version.fileVersionLS = info->dwFileVersionLS;
    return true;
}

} // namespace wqim::platform
