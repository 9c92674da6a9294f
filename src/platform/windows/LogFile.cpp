/*
 * Wraps the Win32 calls for a log file. A handle from either open function goes to the read,
 * write, seek and size functions and ends in closeLogFile. Out-parameters are set only on success.
 * The calls on a handle share its one file position, so appendLogRecord must be preceded by
 * seekLogFileEnd or another step that leaves the position at the end. The functions that ask
 * faultDue fail before reaching Windows when it says so.
 */
#include "platform/LogFile.h"
#include "platform/FaultInjection.h"

#include <windows.h>

#include <vector>

#include "platform/Paths.h"
#include "platform/windows/WideText.h"

namespace wqim::platform {
namespace {

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null. Refusing both here lets the
// other functions test for null alone.
bool keep(HANDLE opened, LogFileHandle& handle) {
    if (opened == INVALID_HANDLE_VALUE || opened == nullptr)
        return false;
    handle = opened;
    return true;
}

} // namespace

bool openLogFile(const std::u16string& path, LogFileDisposition disposition, LogFileHandle& handle) {
    if (faultDue(FaultCall::kLogFileOpen)) return false;
    DWORD creation = OPEN_EXISTING;
    switch (disposition) {
    case LogFileDisposition::kOpenExisting: creation = OPEN_EXISTING; break;
    case LogFileDisposition::kCreateNew: creation = CREATE_NEW; break;
    case LogFileDisposition::kTruncateExisting: creation = TRUNCATE_EXISTING; break;
    }
    // With the reparse-point flag a link at the path is opened itself and not followed. Delete
    // sharing is left out, so nobody can rename or delete the log while it is open.
    return keep(CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                handle);
}

bool openLogFileForReading(const std::u16string& path, LogFileHandle& handle) {
    if (faultDue(FaultCall::kLogFileRead)) return false;
    return keep(CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr),
                handle);
}

bool logFileSize(LogFileHandle handle, int64_t& size) {
    LARGE_INTEGER value{};
    if (!handle || !GetFileSizeEx(handle, &value))
        return false;
    size = value.QuadPart;
    return true;
}

// At the end of the file this succeeds with read set to 0; false means that the read itself
// failed.
bool readLogFile(LogFileHandle handle, void* data, std::size_t capacity, std::size_t& read) {
    DWORD got = 0;
    if (!handle || !ReadFile(handle, data, static_cast<DWORD>(capacity), &got, nullptr))
        return false;
    read = got;
    return true;
}

bool readLogFileAt(LogFileHandle handle, int64_t offset, void* data, std::size_t capacity, std::size_t& read) {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    DWORD got = 0;
    if (!handle || !SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) ||
        !ReadFile(handle, data, static_cast<DWORD>(capacity), &got, nullptr))
        return false;
    read = got;
    return true;
}

bool setLogFileSize(LogFileHandle handle, int64_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = size;
    // SetEndOfFile cuts or extends the file at the current position, so the seek has to come
    // first. The position stays at the new end.
    return handle && SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

bool seekLogFileEnd(LogFileHandle handle) {
    LARGE_INTEGER zero{};
    return handle && SetFilePointerEx(handle, zero, nullptr, FILE_END);
}

bool writeLogFile(LogFileHandle handle, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kLogFileWrite)) return false;
    DWORD written = 0;
    return handle && WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

bool appendLogRecord(LogFileHandle handle, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kLogFileWrite)) return false;
    DWORD written = 0;
    if (!handle)
        return false;
    if (WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) && written == size)
        return true;
    // A short write must not leave part of a record. If 40 of 100 bytes went in, the position
    // moves back by 40 and the file is cut there, which is right only when the write began at the
    // end.
    if (written > 0) {
        LARGE_INTEGER back{};
        back.QuadPart = -static_cast<LONGLONG>(written);
        if (SetFilePointerEx(handle, back, nullptr, FILE_CURRENT))
            SetEndOfFile(handle);
    }
    return false;
}

bool appendLogRecordUnlocked(LogFileHandle handle, const void* data, std::size_t size) {
    if (faultDue(FaultCall::kLogFileWrite)) return false;
    if (!handle)
        return false;
    // The end-of-file offset makes the write one append of its own.
    OVERLAPPED atEnd{};
    atEnd.Offset = 0xFFFFFFFF;
    atEnd.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    // The handle is not opened for overlapped work, so written is final when the call returns. A
    // short write is reported but stays in the file.
    return WriteFile(handle, data, static_cast<DWORD>(size), &written, &atEnd) && written == size;
}

void closeLogFile(LogFileHandle handle) {
    if (handle && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

bool renameFile(const std::u16string& from, const std::u16string& to) {
    // MoveFileW fails when the target already exists.
    return MoveFileW(wide(from), wide(to)) != FALSE;
}

bool tempFolderPath(std::u16string& folder) {
    wchar_t buffer[kMaxPath + 1] = {};
    const DWORD length = GetTempPathW(kMaxPath, buffer);
    // On success the length excludes the terminator; for a buffer that is too small it is the size
    // needed, hence the second test.
    if (length == 0 || length >= kMaxPath)
        return false;
    folder = fromWide(buffer);
    return true;
}

} // namespace wqim::platform
