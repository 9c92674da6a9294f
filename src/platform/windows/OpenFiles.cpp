#include "platform/FaultInjection.h"
#include "platform/Files.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/windows/WideText.h"

namespace wqim::platform {
namespace {

bool keep(HANDLE opened, FileHandle& file) {
    if (opened == INVALID_HANDLE_VALUE || opened == nullptr)
        return false;
    file = opened;
    return true;
}

} // namespace

// Logs are opened sharing delete too, so that a rotation without the lock
// may give the live log its copy's name while these handles write on.
constexpr DWORD kLogSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool openFileForWriting(const std::u16string& path, FileOpening opening, FileHandle& file) {
    if (faultDue(FaultCall::kLogFileOpen) || (opening == FileOpening::kCreateNew && faultDue(FaultCall::kLogFileCreate)))
        return false;
    DWORD creation = OPEN_EXISTING;
    switch (opening) {
    case FileOpening::kOpenExisting: creation = OPEN_EXISTING; break;
    case FileOpening::kCreateNew: creation = CREATE_NEW; break;
    case FileOpening::kTruncateExisting: creation = TRUNCATE_EXISTING; break;
    }
    return keep(CreateFileW(wide(path), GENERIC_WRITE, kLogSharing, nullptr, creation,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                file);
}

bool openFileForReading(const std::u16string& path, FileHandle& file) {
    if (faultDue(FaultCall::kLogFileRead))
        return false;
    return keep(CreateFileW(wide(path), GENERIC_READ, kLogSharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr),
                file);
}

// Names are built from the path, the process id and a counter: a.txt in process 120 with the
// counter at 7 gives a.txt.120.7.tmp. The counter is shared by all threads, and relaxed order is
// enough because only distinct numbers matter. The caller closes the file and then renames or
// deletes it.
bool createFileBeside(const std::u16string& path, FileHandle& file, std::u16string& temporary) {
    if (faultDue(FaultCall::kFileCreate))
        return false;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::u16string candidate =
            path + u"." + fromWide(std::to_wstring(GetCurrentProcessId()).c_str()) + u"." +
            fromWide(std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed)).c_str()) + u".tmp";
        // CREATE_NEW tests and creates in one step, so a file left behind by an earlier process
        // with the same id is not overwritten.
        if (keep(CreateFileW(wide(candidate), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                 file)) {
            temporary = candidate;
            return true;
        }
        // Only a taken name is worth another try; a missing folder, for example, would fail the
        // same way each time.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool fileSize(FileHandle file, int64_t& size) {
    LARGE_INTEGER value{};
    if (!file || !GetFileSizeEx(file, &value))
        return false;
    size = value.QuadPart;
    return true;
}

bool readFile(FileHandle file, void* data, std::size_t capacity, std::size_t& read) {
    DWORD got = 0;
    if (!file || !ReadFile(file, data, static_cast<DWORD>(capacity), &got, nullptr))
        return false;
    read = got;
    return true;
}

// Moves the handle's position, so a readFile that follows continues after this block.
bool readFileAt(FileHandle file, int64_t offset, void* data, std::size_t capacity, std::size_t& read) {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    DWORD got = 0;
    if (!file || !SetFilePointerEx(file, position, nullptr, FILE_BEGIN) ||
        !ReadFile(file, data, static_cast<DWORD>(capacity), &got, nullptr))
        return false;
    read = got;
    return true;
}

bool setFileSize(FileHandle file, int64_t size) {
    if (faultDue(FaultCall::kFileTruncate))
        return false;
    LARGE_INTEGER position{};
    position.QuadPart = size;
    return file && SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

bool writeFile(FileHandle file, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kFileWrite))
        return false;
    if (!file)
        return false;
    // Nothing to write counts as success, and data may then be null.
    if (size == 0)
        return true;
    DWORD written = 0;
    return WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

// Seeking and writing are separate steps, so other writers must be kept out between them. With the
// end at 1000 and 50 bytes written, sizeAfter becomes 1050.
bool appendRecord(FileHandle file, const void* data, std::size_t size, int64_t& sizeAfter) {
    if (faultDue(FaultCall::kLogFileWrite))
        return false;
    DWORD written = 0;
    LARGE_INTEGER end{};
    if (!file || !SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END))
        return false;
    if (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size) {
        sizeAfter = end.QuadPart + static_cast<int64_t>(written);
        return true;
    }
    // If only 20 of those 50 bytes went in, the position returns to 1000 and the file is cut
    // there.
    if (written > 0) {
        LARGE_INTEGER back{};
        back.QuadPart = -static_cast<LONGLONG>(written);
        if (SetFilePointerEx(file, back, nullptr, FILE_CURRENT))
            SetEndOfFile(file);
    }
    return false;
}

bool appendRecord(FileHandle file, const void* data, std::size_t size) {
    int64_t sizeAfter = 0;
    return appendRecord(file, data, size, sizeAfter);
}

bool appendRecordUnlocked(FileHandle file, const void* data, std::size_t size, int64_t& sizeAfter) {
    if (faultDue(FaultCall::kLogFileWrite))
        return false;
    if (!file)
        return false;
    // The end-of-file offset makes the write one append of its own.
    OVERLAPPED atEnd{};
    atEnd.Offset = 0xFFFFFFFF;
    atEnd.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, &atEnd) || written != size)
        return false;
    fileSize(file, sizeAfter);
    return true;
}

namespace {

bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return file && file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
}

} // namespace

void takeModeAndOwnerOf(FileHandle, const std::u16string&) {}

bool isFileAt(FileHandle file, const std::u16string& path) {
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    if (!identity(file, open))
        return false;
    const HANDLE probe = CreateFileW(wide(path), 0, kLogSharing, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const bool same = identity(probe, named) && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                      open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
    if (probe != INVALID_HANDLE_VALUE)
        CloseHandle(probe);
    return same;
}

void flushFile(FileHandle file) {
    if (file)
        FlushFileBuffers(file);
}

void closeFile(FileHandle file) {
    if (file && file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

} // namespace wqim::platform
