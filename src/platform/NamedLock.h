// A lock that every process of the current user opens by name. It is owned
// by a thread, recursive for its owner, and given up when the owning process
// ends (the next waiter then gets it as abandoned).
#pragma once
#include <cstdint>
#include <string>

namespace wqim::platform {

using NamedLockHandle = void*;

enum class NamedLockWait { kObtained, kAbandoned, kTimedOut, kFailed };

// Creates the lock or opens the existing one; null on failure, and refusal
// then says why, as a sentence to tell ("refusing the lock folder ...").
NamedLockHandle openNamedLock(const std::u16string& name, std::u16string& refusal);
inline NamedLockHandle openNamedLock(const std::u16string& name) {
    std::u16string refusal;
    return openNamedLock(name, refusal);
}
NamedLockWait waitNamedLock(NamedLockHandle lock, uint32_t timeoutMs);
// One release per successful wait; false when the caller does not own it.
bool releaseNamedLock(NamedLockHandle lock);
void closeNamedLock(NamedLockHandle lock);

} // namespace wqim::platform
