// The six exported functions. Each is a thin guard around the context: no
// exception leaves, every failure is a result.
#include "wqim.h"

#include "backend/Dispatch.h"
#include "host/ApplicationContext.h"
#include "host/LogSlots.h"
#include "installlog/InstallLogSink.h"
#include "util/UtilityLog.h"

using wqim::ApplicationContext;

extern "C" {

WQIM_API int32_t WQIM_CDECL wqimSetLoggerFnPtr(HostLogCallback callback) {
    wqim::setLogCallbackSlot(callback);
    wqim::setUtilityLogSink(callback);
    return 0;
}

WQIM_API int32_t WQIM_CDECL ssim_startWorkflow(const HostCallbackRecord* record) {
    try {
        return ApplicationContext::instance().startWorkflow(record, 1);
    } catch (...) {
        return 1;
    }
}

WQIM_API int32_t WQIM_CDECL ssim_startWorkflowWithMode(const HostCallbackRecord* record, int32_t mode) {
    try {
        return ApplicationContext::instance().startWorkflow(record, mode);
    } catch (...) {
        return 1;
    }
}

WQIM_API int32_t WQIM_CDECL ssim_UserAction(const HostRequestRecord* action) {
    try {
        ApplicationContext& context = ApplicationContext::instance();
        if (!action || !action->name || !context.backend().isLoaded())
            return 1;
        return wqim::dispatchUserAction(context.backend(), context.installLog(), *action);
    } catch (...) {
        return 1;
    }
}

WQIM_API int32_t WQIM_CDECL ssim_GetInformation(const HostRequestRecord* query, void** result) {
    try {
        ApplicationContext& context = ApplicationContext::instance();
        if (!query || !query->name || !result || !context.backend().isLoaded())
            return 1;
        return wqim::dispatchInformationRequest(context.backend(), *query, result);
    } catch (...) {
        return 1;
    }
}

WQIM_API int32_t WQIM_CDECL ssim_endWorkflow(void) {
    if (ApplicationContext* context = ApplicationContext::current()) {
        // A summary that cannot be written must not keep the backend loaded
        // or the context alive for the next workflow.
        try {
            context->logSummary();
        } catch (...) {
        }
        try {
            context->releaseBackend();
            ApplicationContext::destroy();
        } catch (...) {
        }
    }
    wqim::setLogCallbackSlot(&wqim::installLogSink);
    return 0;
}

} // extern "C"
