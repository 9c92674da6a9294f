// The lock of a log is the named mutex of the session, named after the
// log's file name, as every program that writes such a log takes it. Across
// sessions (a service beside a user's desktop) writers do not meet: each
// still writes its records whole, at the end of the file, but a rotation of
// one session does not wait for a record of another (docs/RELIABILITY.md).
// A rotation keeps the live file here, so no generation changes, and the
// size comes with each append's seek to the end: no words are kept.
#include "platform/LogLock.h"

#include <windows.h>

#include <string>

#include "platform/FaultInjection.h"
#include "platform/Paths.h"
#include "platform/windows/WideText.h"

namespace wqim::platform {

LogLockHandle openLogLock(const std::u16string& logPath, std::u16string& refusal) {
    const std::u16string name = pathFileName(logPath);
    HANDLE mutex = nullptr;
    if (!faultDue(FaultCall::kLockCreate)) {
        mutex = CreateMutexW(nullptr, FALSE, wide(name));
        // The mutex exists but was made by someone who grants less than full
        // access: waiting on it and releasing it is all a logger needs.
        if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
            mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide(name));
    }
    if (!mutex) {
        const std::wstring error = std::to_wstring(GetLastError());
        refusal = u"cannot create or open the lock " + name + u" (error " + fromWide(error.c_str()) + u")";
    }
    return mutex;
}

LogLockWait waitLogLock(LogLockHandle lock, uint32_t timeoutMs) {
    if (faultDue(FaultCall::kLockWait))
        return LogLockWait::kFailed;
    if (!lock)
        return LogLockWait::kFailed;
    switch (WaitForSingleObject(static_cast<HANDLE>(lock), timeoutMs)) {
    case WAIT_OBJECT_0: return LogLockWait::kObtained;
    case WAIT_ABANDONED: return LogLockWait::kAbandoned;
    case WAIT_TIMEOUT: return LogLockWait::kTimedOut;
    default: return LogLockWait::kFailed;
    }
}

bool releaseLogLock(LogLockHandle lock) { return lock && ReleaseMutex(static_cast<HANDLE>(lock)) != FALSE; }

void closeLogLock(LogLockHandle lock) {
    if (lock)
        CloseHandle(static_cast<HANDLE>(lock));
}

bool rotatesByRename() { return false; }

uint64_t logGeneration(LogLockHandle) { return 0; }

void advanceLogGeneration(LogLockHandle) {}

bool logLockInPlace(LogLockHandle) { return true; }

// The mutex has no place to look at: the count moves on every 25 ms.
uint64_t logPlaceChecks(LogLockHandle) { return GetTickCount64() / 25; }

int64_t keptLogSize(LogLockHandle) { return kUnknownLogSize; }

void keepLogSize(LogLockHandle, int64_t) {}

bool appendLogRecord(LogLockHandle, FileHandle file, const void* data, std::size_t size, int64_t,
                     int64_t& sizeAfter) {
    return appendRecord(file, data, size, sizeAfter);
}

} // namespace wqim::platform
