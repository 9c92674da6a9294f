// The binding to the backend install library: its module, its session, the
// host's progress callback and the twelve entry points.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/ExitCode.h"
#include "util/NativeLibrary.h"
#include "wqpim.h"

namespace wqim {

class BackendBridge {
public:
    // Non-zero results of the backend land in exitCode; progressHandler is
    // what the backend's long operations report to.
    BackendBridge(ExitCode& exitCode, BackendProgressCallback progressHandler)
        : exitCode_(exitCode), progressHandler_(progressHandler) {}
    BackendBridge(const BackendBridge&) = delete;
    BackendBridge& operator=(const BackendBridge&) = delete;

    // What a binding came to, and when it failed why: the loader's code and
    // words, or (the library loaded) every entry point it lacks.
    struct Binding {
        bool bound = false;
        bool loaded = false;
        uint32_t loaderError = 0;
        std::u16string loaderText;
        std::vector<const char*> missing;  // in the order of binding
    };
    // Loads the library (skipped when one is loaded) and binds the entry
    // points that are not bound yet, up to the first one missing; those
    // after it are looked up to be named, not bound.
    Binding bindBackend(const std::u16string& path);
    // The backend session; log is the callback the backend keeps for its lines.
    // A later session replaces it for the calls, and is remembered to be ended.
    // backendResult, when given, receives the backend's own result.
    int32_t createSession(int32_t mode, HostLogCallback log, int32_t* backendResult = nullptr);
    // Ends every session the backend handed out, the newest first.
    void terminateSessions();
    // Ends the sessions, releases the library, forgets the entry points.
    void releaseBackend();

    // One call per entry point in use. Each returns the mapped result, or 1
    // without calling anything when its entry point is not bound; a refusal
    // leaves the exit code alone.
    int32_t installProduct(const std::u16string& request);
    int32_t unInstallProduct(const std::u16string& data);
    int32_t controlProgress(int32_t code, const std::u16string& text);
    int32_t launchProduct(const std::u16string& data);
    int32_t checkForUpdate(const std::u16string& data);
    // A result of 0 with a null answer in the slot also resets the exit code.
    int32_t getAvailableUpdateInfo(const std::u16string& data, void** slot);
    // flag is preset to 0 here; non-zero afterwards means enabled.
    int32_t areUpdatesEnabled(uint8_t& flag);
    int32_t checkAndReportConflictingProcess(const wqim_char_t* data, void** slot);
    // The context's last word: release a library still held, forget it.
    void forgetLibrary();

    bool isLoaded() const { return library_.isLoaded(); }
    // Read by progress events on the backend's threads while a start sets it.
    void setProgressCallback(HostProgressCallback callback) { progressCallback_.store(callback); }
    HostProgressCallback progressCallback() const { return progressCallback_.load(); }

    // Backend results go through mapResult: 101 becomes 1 and a non-zero
    // result becomes the exit code.
    int32_t mapResult(int32_t result);
    ExitCode& exitCode() { return exitCode_; }

    // Null while unbound: EntryPoints{} has none bound.
    struct EntryPoints {
        WqpimCreateSessionFn createSession;
        WqpimInstallProductFn installProduct;
        WqpimDownloadProductFn downloadProduct;
        WqpimUnInstallProductFn unInstallProduct;
        WqpimRepairProductFn repairProduct;
        WqpimControlProgressFn controlProgress;
        WqpimLaunchProductFn launchProduct;
        WqpimTerminateSessionFn terminateSession;
        WqpimCheckForUpdateFn checkForUpdate;
        WqpimGetAvailableUpdateInfoFn getAvailableUpdateInfo;
        WqpimAreUpdatesEnabledFn areUpdatesEnabled;
        WqpimCheckAndReportConflictingProcessFn checkAndReportConflictingProcess;
    };
    const EntryPoints& entryPoints() const { return entry_; }
    WqpimSession session() const { return session_; }

private:
    // entry(args...) mapped; 1 when the entry point is not bound.
    template <typename Entry, typename... Args>
    int32_t callMapped(Entry entry, Args... args);

    ExitCode& exitCode_;
    const BackendProgressCallback progressHandler_;
    NativeLibrary library_;
    WqpimSession session_ = nullptr;
    std::vector<WqpimSession> sessions_;  // every handle written, until ended
    std::atomic<HostProgressCallback> progressCallback_{nullptr};
    EntryPoints entry_{};
};

} // namespace wqim
