// Platform calls that a test can make fail, so that the failure paths above
// them run on demand: on both platforms, under the sanitizers, without a
// full disk or a broken component to hand. Each listed call begins with one
// check; while nothing is armed that check is a single relaxed atomic load.
// Only the build of the platform layer for tests has them (WQIM_FAULT_HOOKS,
// src/CMakeLists.txt): in the shipped library the check is no code at all,
// and the functions below are not there to call.
// An injected failure looks like a real one: the call fails as it documents,
// with the thread's last error set to kErrorInjectedFault.
#pragma once
#include <atomic>
#include <cstdint>

namespace wqim::platform {

enum class FaultCall : int {
    kLogFileOpen,      // openFileForWriting
    kLogFileCreate,    // openFileForWriting with FileOpening::kCreateNew, after kLogFileOpen
    kLogFileRead,      // openFileForReading
    kLogFileWrite,     // appendRecord, appendRecordUnlocked
    kLogCopy,          // copyFileContent, once the copy holds its first part
    kLogCopyFlush,     // copyFileContent, the copy's flush to the storage device
    kFileCreate,       // createFileBeside
    kFileWrite,        // writeFile
    kFileMove,         // renameFile
    kFileDelete,       // deleteFilePath
    kFileTruncate,     // setFileSize
    kFolderCreate,     // createDirectoryTree
    kLockCreate,       // openLogLock
    kLockWait,         // waitLogLock
    kComponentCreate,  // createDomDocument
    kCount
};

// The next `skip` calls succeed, the `times` after them fail; a later
// injection for the same call replaces this one.
void injectFault(FaultCall call, uint32_t skip, uint32_t times);
// The process ends at once, as a kill would end it, at the call after the
// next `skip` of its kind: what a step cut short by a death leaves behind.
void injectDeath(FaultCall call, uint32_t skip);
void clearFaults();
// How many calls have failed by injection since the last clearFaults.
uint32_t injectedFailures(FaultCall call);

#ifdef WQIM_FAULT_HOOKS
// The last error of a call that failed by injection.
extern const uint32_t kErrorInjectedFault;

namespace detail {
extern std::atomic<bool> faultsArmed;
bool takeFault(FaultCall call);
} // namespace detail

// The check at the top of a listed call: true when this call is to fail.
inline bool faultDue(FaultCall call) {
    return detail::faultsArmed.load(std::memory_order_relaxed) && detail::takeFault(call);
}
#else
constexpr bool faultDue(FaultCall) { return false; }
// Never set: no call fails by injection.
constexpr uint32_t kErrorInjectedFault = 0;
#endif

} // namespace wqim::platform
