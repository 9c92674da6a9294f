/*
 * Shares a named Windows mutex between processes. openNamedLock creates it unowned or joins the
 * existing one, waitNamedLock takes it, and the same thread must give it back through
 * releaseNamedLock before closeNamedLock drops the handle. A null lock fails the wait and the
 * release and is ignored on closing.
 */
#include "platform/NamedLock.h"
#include "platform/FaultInjection.h"

#include <windows.h>

#include <string>

#include "platform/windows/WideText.h"

namespace wqim::platform {

NamedLockHandle openNamedLock(const std::u16string& name, std::u16string& refusal) {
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

NamedLockWait waitNamedLock(NamedLockHandle lock, uint32_t timeoutMs) {
    if (faultDue(FaultCall::kLockWait)) return NamedLockWait::kFailed;
    if (!lock)
        return NamedLockWait::kFailed;
    switch (WaitForSingleObject(static_cast<HANDLE>(lock), timeoutMs)) {
    case WAIT_OBJECT_0: return NamedLockWait::kObtained;
    // The last owner ended without releasing. The caller now owns the mutex and must release it,
    // but what it guards may be half changed.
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
