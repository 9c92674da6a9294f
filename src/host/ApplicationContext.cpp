#include "host/ApplicationContext.h"

#include "host/BackendProgress.h"
#include "host/ContextLog.h"
#include "host/LogCallbackSlot.h"
#include "host/Version.h"
#include "installlog/InstallLog.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "util/FolderPaths.h"

namespace wqim {

ApplicationContext::ApplicationContext()
    : backend_(exitCode_, &onBackendProgress), installLog_(std::make_unique<InstallLog>(logCallbackSlot().get())) {
    openLogToLines();
    logContext(u"************************* START Norvane Setup *************************");
    logContext(u"Norvane Setup Version: %s", WQIM_VERSION_TEXT);
}

ApplicationContext::~ApplicationContext() {
    try {
        logContext(u"*************************  END Norvane Setup  *************************");
        closeLogToLines();
        installLog_.reset();
        backend_.forgetLibrary();
    } catch (...) {
        // Destruction runs inside ssim_endWorkflow; nothing may escape it.
    }
}

int32_t ApplicationContext::startWorkflow(const HostCallbackRecord* record, int32_t mode) {
    if (!record || !record->progressCallback)
        return 1;
    std::u16string path;
    if (!FileUtils::getDesktopCommonFolder(path))
        return 1;
    platform::pathAppend(path, u"WQBox");
    platform::pathAppend(path, platform::backendLibraryFileName());
    if (!backend_.bindBackend(path))
        return 1;
    backend_.setProgressCallback(record->progressCallback);
    // From its first session on, the backend may report from threads of its
    // own at any time: a host that unloads this library meanwhile must not
    // take its code away from under them.
    platform::keepThisLibraryLoaded();
    return backend_.createSession(mode, logCallbackSlot().get());
}

void ApplicationContext::releaseBackend() { backend_.releaseBackend(); }

} // namespace wqim
