#include "backend/BackendBridge.h"

#include <algorithm>
#include <type_traits>

#include "backend/BackendResult.h"
#include "util/HostText.h"

namespace wqim {
namespace {

// Each entry point's slot with its name, in the order of binding: the
// order in which a missing one is found.
template <typename Visit>
void visitEntryPoints(BackendBridge::EntryPoints& entry, Visit visit) {
    visit(entry.createSession, "wqpimCreateSession");
    visit(entry.installProduct, "wqpimInstallProduct");
    visit(entry.downloadProduct, "wqpimDownloadProduct");
    visit(entry.unInstallProduct, "wqpimUnInstallProduct");
    visit(entry.repairProduct, "wqpimRepairProduct");
    visit(entry.controlProgress, "wqpimControlProgress");
    visit(entry.launchProduct, "wqpimLaunchProduct");
    visit(entry.checkForUpdate, "wqpimCheckForUpdate");
    visit(entry.getAvailableUpdateInfo, "wqpimGetAvailableUpdateInfo");
    visit(entry.areUpdatesEnabled, "wqpimAreUpdatesEnabled");
    visit(entry.checkAndReportConflictingProcess, "wqpimCheckAndReportConflictingProcess");
    visit(entry.terminateSession, "wqpimTerminateSession");
}

} // namespace

BackendBridge::Binding BackendBridge::bindBackend(const std::u16string& path) {
    Binding binding;
    platform::LoadedLibrary failure;
    if (!library_.load(path, &failure)) {
        binding.loaderError = failure.errorCode;
        binding.loaderText = std::move(failure.errorText);
        return binding;
    }
    binding.loaded = true;
    binding.bound = true;
    visitEntryPoints(entry_, [&](auto& slot, const char* name) {
        using Fn = std::remove_reference_t<decltype(slot)>;
        if (slot)
            return;
        if (binding.bound) {
            slot = reinterpret_cast<Fn>(library_.getFunction(name));
            binding.bound = slot != nullptr;
            if (!slot)
                binding.missing.push_back(name);
        } else if (!library_.getFunction(name)) {
            binding.missing.push_back(name);  // after the first one missing: named, not bound
        }
    });
    return binding;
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

int32_t BackendBridge::createSession(int32_t mode, HostLogCallback log, int32_t* backendResult) {
    if (!entry_.createSession)
        return WQIM_RESULT_REFUSED;
    const int32_t result = entry_.createSession(&session_, log, mode);
    if (backendResult)
        *backendResult = result;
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
