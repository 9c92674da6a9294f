#include "platform/Files.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "platform/windows/WideText.h"

namespace wqim::platform {

const uint32_t kErrorAccessDenied = ERROR_ACCESS_DENIED;

bool pathFileExists(const std::u16string& path) { return PathFileExistsW(wide(path)) != FALSE; }

bool pathIsDirectory(const std::u16string& path) { return PathIsDirectoryW(wide(path)) != FALSE; }

int32_t createDirectoryTree(const std::u16string& path) {
    return static_cast<int32_t>(SHCreateDirectoryExW(nullptr, wide(path), nullptr));
}

bool openFileForReplace(const std::u16string& path, FileHandle& file) {
    const HANDLE handle = CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    file.value = reinterpret_cast<intptr_t>(handle);
    return true;
}

bool writeFileBytes(FileHandle file, const char* data, std::size_t size) {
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
