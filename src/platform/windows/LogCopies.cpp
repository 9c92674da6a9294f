#include "platform/Files.h"
#include "platform/FaultInjection.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

namespace {

// To the end of the source; false when a read or a write fails.
bool copyRest(HANDLE from, HANDLE to, DWORD& copied) {
    char buffer[4096];
    copied = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, buffer, sizeof buffer, &read, nullptr))
            return false;
        DWORD written = 0;
        if (!WriteFile(to, buffer, read, &written, nullptr) || written != read)
            return false;
        copied += read;
        if (read < sizeof buffer)
            return true;
    }
}

// The copy on the storage device: a source cut back after a power failure
// must not leave a copy the cache never wrote. What the source gained while
// the flush took its time follows (a writer of another session, whom the
// lock does not hold back), and is flushed too; the cut comes right after.
bool flushCopy(HANDLE from, HANDLE to) {
    if (faultDue(FaultCall::kLogCopyFlush) || !FlushFileBuffers(to))
        return false;
    DWORD more = 0;
    return copyRest(from, to, more) && (more == 0 || FlushFileBuffers(to));
}

} // namespace

bool copyFileContent(const std::u16string& source, const std::u16string& destination) {
    const HANDLE from = CreateFileW(wide(source), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (from == INVALID_HANDLE_VALUE)
        return false;
    // CREATE_NEW: an existing file of the name is left as it is.
    const HANDLE to = CreateFileW(wide(destination), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (to == INVALID_HANDLE_VALUE) {
        CloseHandle(from);
        return false;
    }
    bool readFailed = false;
    // An incomplete copy must not count: the live log is emptied after it.
    bool writeFailed = false;
    char buffer[4096];
    for (bool first = true;; first = false) {
        DWORD read = 0;
        if (ReadFile(from, buffer, sizeof buffer, &read, nullptr)) {
            DWORD written = 0;
            if (!WriteFile(to, buffer, read, &written, nullptr) || written != read)
                writeFailed = true;
        } else {
            readFailed = true;
        }
        // After the first part: a copy that fails here leaves a partial
        // copy, as a kill in the middle would.
        if (first && !readFailed && !writeFailed && faultDue(FaultCall::kLogCopy))
            writeFailed = true;
        if (readFailed || writeFailed || read < sizeof buffer)
            break;
    }
    const bool copied = !readFailed && !writeFailed && flushCopy(from, to);
    CloseHandle(to);
    CloseHandle(from);
    return copied;
}

bool listMatchingEntries(const std::u16string& pattern, std::vector<std::u16string>& names) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(wide(pattern), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    std::vector<std::u16string> found;
    do {
        found.push_back(fromWide(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    names = std::move(found);
    return true;
}

bool fileModifiedTime(const std::u16string& path, uint64_t& ticks) {
    // The attributes of a reparse point are its own, not its target's.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data))
        return false;
    ticks = static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

int compareUserText(const std::u16string& a, const std::u16string& b) { return lstrcmpW(wide(a), wide(b)); }

} // namespace wqim::platform
