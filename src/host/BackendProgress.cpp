#include "host/BackendProgress.h"

#include "backend/ProgressNotification.h"
#include "host/ApplicationContext.h"
#include "host/ExportGate.h"

namespace wqim {

int32_t WQIM_CDECL onBackendProgress(const BackendProgressRecord* record) {
    try {
        // The host's callbacks run inside: an export they call is refused.
        const InsideLibrary inside;
        const ApplicationContext::ProgressUse use;
        if (ApplicationContext* context = use.context())
            context->handleProgress(record);
    } catch (...) {
        // Never let a failure unwind into the backend's thread.
    }
    return 0;
}

int32_t ApplicationContext::handleProgress(const BackendProgressRecord* record) {
    if (!record)
        return 0;
    ProgressNotification event(*record);
    if (event.isFinal()) {
        setExitCode(event.errorCode());
        logSummary();
        std::u16string summaryPath;
        writeSummaryFile(summaryPath);
        event.completeFinal(summaryPath);
    }
    if (const HostProgressCallback callback = backend().progressCallback())
        callback(&event.notification());
    return 0;
}

} // namespace wqim
