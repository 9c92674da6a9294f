/*
 * Opens and closes the process-wide context around its install log, and carries a workflow's start
 * up to the backend's session. A start passes its checks in a fixed order: host callback, backend
 * folder, library, entry points, session. The first that fails logs an ERROR and leaves through
 * failStart, so a refused start still yields an exit code and a summary. The banners go through
 * the log callback slot, which is why the install log must take lines before the first and until
 * after the last.
 */
#include "host/ApplicationContext.h"

#include "host/BackendProgress.h"
#include "host/ContextLog.h"
#include "host/LogCallbackSlot.h"
#include "host/Version.h"
#include "installlog/InstallLog.h"
#include "logfiles/FileTarget.h"
#include "logging/LevelSwitches.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "util/FolderPaths.h"

namespace wqim {

ApplicationContext::ApplicationContext()
    : backend_(exitCode_, &onBackendProgress), installLog_(std::make_unique<InstallLog>(logCallbackSlot().get())),
      tellsHostCalls_(mira::readLevelSwitches(mira::FileTarget::kDefaultFileName) <= mira::kLevelDebug) {
    // Comes before the banner, since installLogSink drops lines while no context has opened its
    // log. Construction runs with the lifetime mutex held, so nothing here may call instance() or
    // current().
    openLogToLines();
    logContext(u"************************* START Norvane Setup *************************");
    logContext(u"Norvane Setup Version: %s", WQIM_VERSION_TEXT);
}

ApplicationContext::~ApplicationContext() {
    try {
        logContext(u"*************************  END Norvane Setup  *************************");
        // Waits for lines other threads are still writing, so the reset below cannot free the log
        // under them. The END banner has to be sent before this.
        closeLogToLines();
        installLog_.reset();
        backend_.forgetLibrary();
    } catch (...) {
        // Destruction runs inside ssim_endWorkflow; nothing may escape it.
    }
}

// A start that fails says why, counts as the workflow's result and leaves
// a Summary.htm of this workflow, not of an earlier one.
int32_t ApplicationContext::failStart(int32_t result) {
    // Any other result leaves the exit code untouched here.
    if (result == WQIM_RESULT_REFUSED)
        exitCode_.set(result);
    std::u16string folder;
    writeSummaryFile(folder);
    return result;
}

int32_t ApplicationContext::startWorkflow(const HostCallbackRecord* record, int32_t mode) {
    if (!record || !record->progressCallback) {
        logContextError(u"The workflow cannot start: the host gave no progress callback");
        return failStart(WQIM_RESULT_REFUSED);
    }
    std::u16string path;
    if (!FileUtils::getDesktopCommonFolder(path)) {
        logContextError(u"The workflow cannot start: the backend's folder is not known");
        return failStart(WQIM_RESULT_REFUSED);
    }
    platform::pathAppend(path, u"WQBox");
    platform::pathAppend(path, platform::backendLibraryFileName());
    const BackendBridge::Binding binding = backend_.bindBackend(path);
    if (!binding.loaded) {
        logContextError(u"The workflow cannot start: the backend %s cannot be loaded: %s (error %d)", path.c_str(),
                        binding.loaderText.c_str(), static_cast<int>(binding.loaderError));
        return failStart(WQIM_RESULT_REFUSED);
    }
    if (!binding.bound) {
        std::u16string names;
        for (const char* name : binding.missing) {
            if (!names.empty())
                names += u", ";
            // Widens the name char by char; two missing names a and b are reported as "a, b".
            for (; *name; ++name)
                names.push_back(static_cast<char16_t>(*name));
        }
        logContextError(u"The workflow cannot start: the backend %s lacks %d of its 12 entry points: %s",
                        path.c_str(), static_cast<int>(binding.missing.size()), names.c_str());
        return failStart(WQIM_RESULT_REFUSED);
    }
    // Set before the session exists: handleProgress notifies the host only if it finds a callback
    // here, and events may begin with the session.
    backend_.setProgressCallback(record->progressCallback);
    // From its first session on, the backend may report from threads of its
    // own at any time: a host that unloads this library meanwhile must not
    // take its code away from under them.
    platform::keepThisLibraryLoaded();
    int32_t backendResult = 0;
    // The return value decides the start; backendResult only goes into the ERROR line.
    const int32_t result = backend_.createSession(mode, logCallbackSlot().get(), &backendResult);
    if (result == 0)
        return 0;
    logContextError(u"The workflow cannot start: the backend's session was not created (wqpimCreateSession returned %d)",
                    static_cast<int>(backendResult));
    return failStart(result);
}

void ApplicationContext::releaseBackend() { backend_.releaseBackend(); }

} // namespace wqim
