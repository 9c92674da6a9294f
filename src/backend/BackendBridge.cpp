#include "backend/BackendBridge.h"

#include "host/ApplicationContext.h"
#include "host/LogSlots.h"

namespace wqim {
namespace {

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

int32_t BackendBridge::mapResult(int32_t result) {
    const int32_t mapped = result == 101 ? 1 : result;
    if (mapped != 0)
        ApplicationContext::instance().setExitCode(mapped);
    return mapped;
}

int32_t BackendBridge::createSession(int32_t mode) {
    if (!entry_.createSession)
        return 1;
    return mapResult(entry_.createSession(&session_, logCallbackSlot(), mode));
}

void BackendBridge::releaseBackend() {
    if (session_) {
        if (entry_.terminateSession)
            entry_.terminateSession(session_);
        session_ = nullptr;
    }
    library_.unload();
    entry_ = EntryPoints{};
    progressCallback_ = nullptr;
}

void BackendBridge::forgetLibrary() {
    releaseBackend();
    if (library_.isLoaded() && !library_.unload())
        library_.forget();
}

} // namespace wqim
