#include "platform/Files.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/windows/WideText.h"

namespace wqim::platform {

const uint32_t kErrorAccessDenied = ERROR_ACCESS_DENIED;

bool pathFileExists(const std::u16string& path) { return PathFileExistsW(wide(path)) != FALSE; }

bool pathIsDirectory(const std::u16string& path) { return PathIsDirectoryW(wide(path)) != FALSE; }

int32_t createDirectoryTree(const std::u16string& path) {
    if (faultDue(FaultCall::kFolderCreate))
        return static_cast<int32_t>(kErrorInjectedFault);
    return static_cast<int32_t>(SHCreateDirectoryExW(nullptr, wide(path), nullptr));
}

bool createFileBeside(const std::u16string& path, FileHandle& file, std::u16string& temporary) {
    if (faultDue(FaultCall::kFileCreate))
        return false;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::u16string candidate =
            path + u"." + fromWide(std::to_wstring(GetCurrentProcessId()).c_str()) + u"." +
            fromWide(std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed)).c_str()) + u".tmp";
        const HANDLE handle = CreateFileW(wide(candidate), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.value = reinterpret_cast<intptr_t>(handle);
            temporary = candidate;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool moveFileOver(const std::u16string& from, const std::u16string& to) {
    if (faultDue(FaultCall::kFileMove))
        return false;
    // The link itself goes, so that the move cannot land on what it names.
    const DWORD attributes = GetFileAttributesW(wide(to));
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
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 100)
            return false;
        Sleep(5);
    }
}

bool writeFileBytes(FileHandle file, const char* data, std::size_t size) {
    if (faultDue(FaultCall::kFileWrite))
        return false;
    if (size == 0)
        return true;
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(file.value), data, static_cast<DWORD>(size), &written, nullptr) !=
               FALSE &&
           written == size;
}

void flushFile(FileHandle file) { FlushFileBuffers(reinterpret_cast<HANDLE>(file.value)); }

void closeFile(FileHandle file) {
    if (file.value != -1)
        CloseHandle(reinterpret_cast<HANDLE>(file.value));
}

bool deleteFilePath(const std::u16string& path) { return DeleteFileW(wide(path)) != FALSE; }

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
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide(path), &ignored);
    if (size == 0)
        return false;
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoW(wide(path), 0, size, buffer.data()))
        return false;
    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(buffer.data(), L"\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO) || !block)
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    version.signature = info->dwSignature;
    version.fileVersionMS = info->dwFileVersionMS;
    version.fileVersionLS = info->dwFileVersionLS;
    return true;
}

} // namespace wqim::platform
