#include "platform/NamedLock.h"
#include "platform/FaultInjection.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

NamedLockHandle openNamedLock(const std::u16string& name) {
    if (faultDue(FaultCall::kLockCreate)) return nullptr;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name));
    // The mutex exists but was made by someone who grants less than full
    // access: waiting on it and releasing it is all a logger needs.
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide(name));
    return mutex;
}

NamedLockWait waitNamedLock(NamedLockHandle lock, uint32_t timeoutMs) {
    if (faultDue(FaultCall::kLockWait)) return NamedLockWait::kFailed;
    if (!lock)
        return NamedLockWait::kFailed;
    switch (WaitForSingleObject(static_cast<HANDLE>(lock), timeoutMs)) {
    case WAIT_OBJECT_0: return NamedLockWait::kObtained;
    case WAIT_ABANDONED: return NamedLockWait::kAbandoned;
    case WAIT_TIMEOUT: return NamedLockWait::kTimedOut;
    default: return NamedLockWait::kFailed;
    }
}

bool releaseNamedLock(NamedLockHandle lock) {
    return lock && ReleaseMutex(static_cast<HANDLE>(lock)) != FALSE;
}

void closeNamedLock(NamedLockHandle lock) {
    if (lock)
        CloseHandle(static_cast<HANDLE>(lock));
}

} // namespace wqim::platform
