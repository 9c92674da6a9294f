// The six exported functions. Each runs in its turn at the gate
// (host/ExportGate.h): no exception leaves, every failure is a result.
#include "wqim.h"

#include "backend/InformationRequests.h"
#include "backend/UserActions.h"
#include "host/ApplicationContext.h"
#include "host/ExportGate.h"
#include "host/LogCallbackSlot.h"
#include "host/InstallLogSink.h"
#include "util/UtilityLog.h"

using wqim::ApplicationContext;
using wqim::runExport;

extern "C" {

WQIM_API int32_t WQIM_CDECL wqimSetLoggerFnPtr(HostLogCallback callback) {
    return runExport([&] {
        wqim::logCallbackSlot().set(callback);
        wqim::utilityLogSink().set(callback);
        return 0;
    });
}

WQIM_API int32_t WQIM_CDECL ssim_startWorkflow(const HostCallbackRecord* record) {
    return runExport([&] { return ApplicationContext::instance().startWorkflow(record, 1); });
}

WQIM_API int32_t WQIM_CDECL ssim_startWorkflowWithMode(const HostCallbackRecord* record, int32_t mode) {
    return runExport([&] { return ApplicationContext::instance().startWorkflow(record, mode); });
}

WQIM_API int32_t WQIM_CDECL ssim_UserAction(const HostRequestRecord* action) {
    return runExport([&] {
        ApplicationContext& context = ApplicationContext::instance();
        if (!action || !action->name || !context.backend().isLoaded())
            return 1;
        return wqim::dispatchUserAction(context.backend(), context.installLog(), *action);
    });
}

WQIM_API int32_t WQIM_CDECL ssim_GetInformation(const HostRequestRecord* query, void** result) {
    return runExport([&] {
        ApplicationContext& context = ApplicationContext::instance();
        if (!query || !query->name || !result || !context.backend().isLoaded())
            return 1;
        return wqim::dispatchInformationRequest(context.backend(), *query, result);
    });
}

WQIM_API int32_t WQIM_CDECL ssim_endWorkflow(void) {
    return runExport([] {
        // The slot goes back to the install log whatever happens to the end.
        struct SlotBackToInstallLog {
            ~SlotBackToInstallLog() { wqim::logCallbackSlot().set(&wqim::installLogSink); }
        } const slotBack;
        ApplicationContext::endWorkflow();
        return 0;
    });
}

} // extern "C"
