// The twelve entry points of the reference backend.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>

#include "Scenario.h"
#include "Session.h"
#include "wqpim.h"

#ifdef _WIN32
#define WQPIM_EXPORT  // exported through WQPIM.def
#else
// Keeps a definition exported even when the library is built with hidden visibility.
#define WQPIM_EXPORT __attribute__((visibility("default")))
#endif

using namespace wqpim;

namespace {

// Result for an exception caught at the C boundary, which no exception may cross, and for an
// answer that could not be allocated.
constexpr int32_t kInternalError = 1;

// Guards the two variables below. It is released before any call into a Session, its constructor
// and destructor included.
std::mutex registryMutex;
// The sessions created and not yet terminated. A handle is honoured only while its pointer is in
// here.
std::set<Session*> sessions;
// Raised before use, so the first session is number 1; the number goes into the session's id.
int32_t sessionCounter = 0;

// The session behind a handle, or null for a handle this library never gave.
Session* find(WqpimSession handle) {
    std::lock_guard<std::mutex> lock(registryMutex);
    // The handle is only compared with the registered pointers, never dereferenced here, so an
    // unregistered value yields null without its memory being touched.
    auto* session = static_cast<Session*>(handle);
    return sessions.count(session) ? session : nullptr;
}

// A zero-terminated copy from the C run-time heap; the host frees it.
void* newHostString(const Text& text) {
    // One unit more for the terminator, which c_str() supplies: "ab" takes three units.
    const std::size_t bytes = (text.size() + 1) * sizeof(wqim_char_t);
    // wqpim.h promises the host a block from malloc, so new would not do. On failure the callers
    // see null and return kInternalError before they store an answer.
    void* memory = std::malloc(bytes);
    if (memory)
        std::memcpy(memory, text.c_str(), bytes);
    return memory;
}

// Common path of the five entry points that work in the background. Session::start hands the
// operation to a worker thread and returns, so the outcome of a started operation arrives later,
// through progress.
int32_t startOperation(WqpimSession handle, Operation operation, const wqim_char_t* text,
                       BackendProgressCallback progress) {
    try {
        Session* session = find(handle);
        if (!session || !text)
            return kInvalidArgument;
        return session->start(operation, text, progress);
    } catch (...) {
        return kInternalError;
    }
}

} // namespace

extern "C" {

WQPIM_EXPORT int32_t WQIM_CDECL wqpimCreateSession(WqpimSession* session, HostLogCallback log, int32_t mode) {
    try {
        if (!session)
            return kInvalidArgument;
        int32_t number;
        {
            // A scope of its own, so that the lock is free again while the constructor below logs
            // through the host's callback.
            std::lock_guard<std::mutex> lock(registryMutex);
            number = ++sessionCounter;
        }
        auto* created = new Session(log, mode, number);
        // Registered before the handle is stored for the host, so find() knows it from its first
        // use.
        std::lock_guard<std::mutex> lock(registryMutex);
        sessions.insert(created);
        *session = created;
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

WQPIM_EXPORT int32_t WQIM_CDECL wqpimInstallProduct(WqpimSession session, const wqim_char_t* request,
                                                    BackendProgressCallback progress) {
    return startOperation(session, Operation::Install, request, progress);
}

// Goes through download steps alone; the plan in Session.cpp has no work steps for it.
WQPIM_EXPORT int32_t WQIM_CDECL wqpimDownloadProduct(WqpimSession session, const wqim_char_t* request,
                                                     BackendProgressCallback progress) {
    return startOperation(session, Operation::Download, request, progress);
}

WQPIM_EXPORT int32_t WQIM_CDECL wqpimUnInstallProduct(WqpimSession session, const wqim_char_t* data,
                                                      BackendProgressCallback progress) {
    return startOperation(session, Operation::Uninstall, data, progress);
}

// Takes the same steps as an install; only the operation's name in logs and messages differs.
WQPIM_EXPORT int32_t WQIM_CDECL wqpimRepairProduct(WqpimSession session, const wqim_char_t* request,
                                                   BackendProgressCallback progress) {
    return startOperation(session, Operation::Repair, request, progress);
}

// A null text is accepted. Finding no operation to cancel or retry is not an error:
// Session::control logs it and returns 0.
WQPIM_EXPORT int32_t WQIM_CDECL wqpimControlProgress(WqpimSession handle, int32_t code, const wqim_char_t* text) {
    try {
        Session* session = find(handle);
        return session ? session->control(code, text) : kInvalidArgument;
    } catch (...) {
        return kInternalError;
    }
}

// Answered on the calling thread, without a worker or progress: Session::launch logs the request
// and returns what the scenario asks for.
WQPIM_EXPORT int32_t WQIM_CDECL wqpimLaunchProduct(WqpimSession handle, const wqim_char_t* data, void*) {
    try {
        Session* session = find(handle);
        return session && data ? session->launch(data) : kInvalidArgument;
    } catch (...) {
        return kInternalError;
    }
}

// The records carry status only; the update itself is described by wqpimGetAvailableUpdateInfo.
WQPIM_EXPORT int32_t WQIM_CDECL wqpimCheckForUpdate(WqpimSession session, const wqim_char_t* data,
                                                    BackendProgressCallback progress) {
    return startOperation(session, Operation::CheckForUpdate, data, progress);
}

WQPIM_EXPORT int32_t WQIM_CDECL wqpimGetAvailableUpdateInfo(WqpimSession handle, const wqim_char_t* data,
                                                            void** result) {
    try {
        Session* session = find(handle);
        if (!session || !data || !result)
            return kInvalidArgument;
        const Scenario scenario = scenarioFor(data);
        // On these paths *result keeps whatever the host had in it.
        if (scenario.kind == ScenarioKind::Reject || scenario.kind == ScenarioKind::Failure)
            return scenario.code;
        // Every kind not handled here or above, an unknown word's default included, gets the
        // answer with one update.
        if (scenario.kind == ScenarioKind::NoUpdates) {
            session->log(WQIM_LEVEL_INFO, WQ("No updates available for \"%s\""), data);
            *result = nullptr;
            return 0;
        }
        // data becomes element content, where a bare "&" or "<" would break the document.
        void* answer = newHostString(WQ("<AvailableUpdates><Update><Product>") + xmlEscaped(data) +
                                     WQ("</Product><Version>4.9.1.12</Version></Update></AvailableUpdates>"));
        if (!answer)
            return kInternalError;
        session->log(WQIM_LEVEL_INFO, WQ("One update available for \"%s\""), data);
        *result = answer;
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

WQPIM_EXPORT int32_t WQIM_CDECL wqpimAreUpdatesEnabled(uint8_t* enabled) {
    try {
        if (!enabled)
            return kInvalidArgument;
        // There is no text to look in, so null leaves the choice to the environment variable.
        const Scenario scenario = scenarioFor(nullptr);
        if (scenario.kind == ScenarioKind::Reject || scenario.kind == ScenarioKind::Failure)
            return scenario.code;
        *enabled = scenario.kind == ScenarioKind::UpdatesDisabled ? 0 : 1;
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

WQPIM_EXPORT int32_t WQIM_CDECL wqpimCheckAndReportConflictingProcess(const wqim_char_t* data, void** result,
                                                                      int32_t) {
    try {
        if (!data || !result)
            return kInvalidArgument;
        const Scenario scenario = scenarioFor(data);
        if (scenario.kind == ScenarioKind::Reject || scenario.kind == ScenarioKind::Failure)
            return scenario.code;
        // A null answer with result 0 means that nothing conflicts; only the conflict scenario
        // names programs.
        if (scenario.kind != ScenarioKind::Conflict) {
            *result = nullptr;
            return 0;
        }
        void* answer = newHostString(conflictDocument());
        if (!answer)
            return kInternalError;
        *result = answer;
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

WQPIM_EXPORT int32_t WQIM_CDECL wqpimTerminateSession(WqpimSession handle) {
    try {
        Session* session = nullptr;
        {
            // Unregistering under the lock means a second call with the same handle gets
            // kInvalidArgument instead of deleting twice. The scope must end before the delete:
            // the destructor waits for workers, and a progress callback running on one of them may
            // be inside an entry point that needs this mutex.
            std::lock_guard<std::mutex> lock(registryMutex);
            session = static_cast<Session*>(handle);
            if (!sessions.erase(session))
                return kInvalidArgument;
        }
        delete session;  // stops and joins its workers
        return 0;
    } catch (...) {
        return kInternalError;
    }
}

} // extern "C"

// The exports have exactly the types WQIM binds them as.
static_assert(std::is_same_v<decltype(&wqpimCreateSession), WqpimCreateSessionFn>);
// C linkage exports carry no type information and are bound by name, so without these checks a
// mismatch would show only at run time.
static_assert(std::is_same_v<decltype(&wqpimInstallProduct), WqpimInstallProductFn>);
static_assert(std::is_same_v<decltype(&wqpimDownloadProduct), WqpimDownloadProductFn>);
static_assert(std::is_same_v<decltype(&wqpimUnInstallProduct), WqpimUnInstallProductFn>);
static_assert(std::is_same_v<decltype(&wqpimRepairProduct), WqpimRepairProductFn>);
static_assert(std::is_same_v<decltype(&wqpimControlProgress), WqpimControlProgressFn>);
static_assert(std::is_same_v<decltype(&wqpimLaunchProduct), WqpimLaunchProductFn>);
static_assert(std::is_same_v<decltype(&wqpimCheckForUpdate), WqpimCheckForUpdateFn>);
static_assert(std::is_same_v<decltype(&wqpimGetAvailableUpdateInfo), WqpimGetAvailableUpdateInfoFn>);
static_assert(std::is_same_v<decltype(&wqpimAreUpdatesEnabled), WqpimAreUpdatesEnabledFn>);
static_assert(std::is_same_v<decltype(&wqpimCheckAndReportConflictingProcess),
                             WqpimCheckAndReportConflictingProcessFn>);
static_assert(std::is_same_v<decltype(&wqpimTerminateSession), WqpimTerminateSessionFn>);
