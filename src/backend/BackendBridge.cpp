/*
 * Forwards requests to a backend library that is loaded at run time and reached through entry
 * points looked up by name. bindBackend fills those pointers; most calls then go through
 * callMapped, which refuses an unbound one and sends other results through mapResult, where
 * non-zero values reach the shared exit code. createSession sets the handle that later calls pass
 * along and collects the handles for the end. Teardown ends the sessions before it unloads the
 * module and clears the pointers.
 */
#include "backend/BackendBridge.h"

#include <algorithm>

#include "backend/BackendResult.h"
#include "util/HostText.h"

namespace wqim {
namespace {

// A slot filled by an earlier attempt is kept, so binding again after a failure looks up just what
// is still null.
template <typename Fn>
bool bindOne(const NativeLibrary& library, Fn& slot, const char* name) {
    if (slot)
        return true;
    slot = reinterpret_cast<Fn>(library.getFunction(name));
    return slot != nullptr;
}

} // namespace

bool BackendBridge::bindBackend(const std::u16string& path) {
    if (!library_.load(path))
        return false;
    // The order of binding is the order in which a missing export is found.
    return bindOne(library_, entry_.createSession, "wqpimCreateSession") &&
           bindOne(library_, entry_.installProduct, "wqpimInstallProduct") &&
           bindOne(library_, entry_.downloadProduct, "wqpimDownloadProduct") &&
           bindOne(library_, entry_.unInstallProduct, "wqpimUnInstallProduct") &&
           bindOne(library_, entry_.repairProduct, "wqpimRepairProduct") &&
           bindOne(library_, entry_.controlProgress, "wqpimControlProgress") &&
           bindOne(library_, entry_.launchProduct, "wqpimLaunchProduct") &&
           bindOne(library_, entry_.checkForUpdate, "wqpimCheckForUpdate") &&
           bindOne(library_, entry_.getAvailableUpdateInfo, "wqpimGetAvailableUpdateInfo") &&
           bindOne(library_, entry_.areUpdatesEnabled, "wqpimAreUpdatesEnabled") &&
           bindOne(library_, entry_.checkAndReportConflictingProcess, "wqpimCheckAndReportConflictingProcess") &&
           bindOne(library_, entry_.terminateSession, "wqpimTerminateSession");
}

// A result of 0 leaves the exit code as it is, so a later success does not erase an earlier
// failure. A backend result of 101 is stored and returned as 1, while 5 stays 5.
int32_t BackendBridge::mapResult(int32_t result) {
    const int32_t mapped = hostResultOf(result);
    if (mapped != 0)
        exitCode_.set(mapped);
    return mapped;
}

// Args are deduced by value. The nullptr from launchProduct stays a std::nullptr_t and still
// converts to a pointer parameter, which a forwarded literal 0 would not.
template <typename Entry, typename... Args>
int32_t BackendBridge::callMapped(Entry entry, Args... args) {
    if (!entry)
        return WQIM_RESULT_REFUSED;
    return mapResult(entry(args...));
}

int32_t BackendBridge::createSession(int32_t mode, HostLogCallback log) {
    if (!entry_.createSession)
        return WQIM_RESULT_REFUSED;
    const int32_t result = entry_.createSession(&session_, log, mode);
    // The handle decides, not the result: a session written by a call that reports an error must
    // be ended too. The search keeps a handle that is already listed from being terminated twice.
    if (session_ && std::find(sessions_.begin(), sessions_.end(), session_) == sessions_.end())
        sessions_.push_back(session_);
    return mapResult(result);
}

int32_t BackendBridge::installProduct(const std::u16string& request) {
    return callMapped(entry_.installProduct, session_, hostText(request), progressHandler_);
}

int32_t BackendBridge::unInstallProduct(const std::u16string& data) {
    return callMapped(entry_.unInstallProduct, session_, hostText(data), progressHandler_);
}

int32_t BackendBridge::controlProgress(int32_t code, const std::u16string& controlText) {
    return callMapped(entry_.controlProgress, session_, code, hostText(controlText));
}

int32_t BackendBridge::launchProduct(const std::u16string& data) {
    return callMapped(entry_.launchProduct, session_, hostText(data), nullptr);
}

int32_t BackendBridge::checkForUpdate(const std::u16string& data) {
    return callMapped(entry_.checkForUpdate, session_, hostText(data), progressHandler_);
}

int32_t BackendBridge::getAvailableUpdateInfo(const std::u16string& data, void** slot) {
    // The slot is read after the call, so it must not be null, and the caller has to preset its
    // content to null for the test below to mean no answer.
    const int32_t mapped = callMapped(entry_.getAvailableUpdateInfo, session_, hostText(data), slot);
    // No answer at all counts as a clean state.
    if (mapped == 0 && *slot == nullptr)
        exitCode_.set(0);
    return mapped;
}

int32_t BackendBridge::areUpdatesEnabled(uint8_t& flag) {
    // With the preset, a refused call leaves a defined value behind.
    flag = 0;
    return callMapped(entry_.areUpdatesEnabled, &flag);
}

int32_t BackendBridge::checkAndReportConflictingProcess(const wqim_char_t* data, void** slot) {
    return callMapped(entry_.checkAndReportConflictingProcess, data, slot, 0);
}

void BackendBridge::terminateSessions() {
    // A session the handle no longer names still has its threads running,
    // which must not outlive the library's code.
    while (!sessions_.empty()) {
        // terminateSession is bound last, so it can be null while createSession already works. The
        // handle is dropped either way, which lets the loop finish.
        if (entry_.terminateSession)
            entry_.terminateSession(sessions_.back());
        sessions_.pop_back();
    }
    session_ = nullptr;
}

// The sessions go first because ending them runs code inside the library. After the unload the old
// pointers would dangle; clearing them makes later calls refuse and the next bind look them up
// afresh.
void BackendBridge::releaseBackend() {
    terminateSessions();
    library_.unload();
    entry_ = EntryPoints{};
    progressCallback_ = nullptr;
}

void BackendBridge::forgetLibrary() {
    releaseBackend();
    // releaseBackend does not look at the result of its unload, so a module still held gets a
    // second try before it is forgotten.
    if (library_.isLoaded() && !library_.unload())
        library_.forget();
}

} // namespace wqim
