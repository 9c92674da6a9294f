// The six exported functions. Each runs in its turn at the gate
// (host/ExportGate.h): no exception leaves, every failure is a result.
#include "wqim.h"

#include "backend/InformationRequests.h"
#include "backend/UserActions.h"
#include "host/ApplicationContext.h"
#include "host/ExportGate.h"
#include "host/HostCalls.h"
#include "host/LogCallbackSlot.h"
#include "host/InstallLogSink.h"
#include "util/UtilityLog.h"

using wqim::ApplicationContext;
using wqim::runExport;

extern "C" {

// Uses current() rather than instance(), so a host that sets its logger before a start creates no
// context and no install log, and after an end does not let progress events in again.
WQIM_API int32_t WQIM_CDECL wqimSetLoggerFnPtr(HostLogCallback callback) {
    return runExport([&] {
        // Told where the lines went until now.
        if (const ApplicationContext* context = ApplicationContext::current())
            wqim::tellCall(*context, u"wqimSetLoggerFnPtr",
                           callback ? u"a callback of the host's takes the lines from now on"
                                    : u"no callback: lines are silenced from now on",
                           0);
        // Two slots take the callback: this one serves the library's own lines, the next those of
        // the utility components.
        wqim::logCallbackSlot().set(callback);
        wqim::utilityLogSink().set(callback);
        return 0;
    });
}

// Same as ssim_startWorkflowWithMode with mode 1. Fetching the context through instance() also
// ends the dropping of progress events that a previous end began. A start that fails keeps its
// context, which stays until ssim_endWorkflow.
WQIM_API int32_t WQIM_CDECL ssim_startWorkflow(const HostCallbackRecord* record) {
    return runExport([&] {
        ApplicationContext& context = ApplicationContext::instance();
        const int32_t result = context.startWorkflow(record, 1);
        wqim::tellStartCall(context, u"ssim_startWorkflow", 1, result);
        return result;
    });
}

WQIM_API int32_t WQIM_CDECL ssim_startWorkflowWithMode(const HostCallbackRecord* record, int32_t mode) {
    return runExport([&] {
        ApplicationContext& context = ApplicationContext::instance();
        const int32_t result = context.startWorkflow(record, mode);
        wqim::tellStartCall(context, u"ssim_startWorkflowWithMode", mode, result);
        return result;
    });
}

WQIM_API int32_t WQIM_CDECL ssim_UserAction(const HostRequestRecord* action) {
    return runExport([&] {
        ApplicationContext& context = ApplicationContext::instance();
        // The tests run left to right and stop at the first that holds, so the name is read only
        // from a non-null record and the dispatcher gets a complete request and a loaded backend.
        const int32_t result = !action || !action->name || !context.backend().isLoaded()
                                   ? WQIM_RESULT_REFUSED
                                   : wqim::dispatchUserAction(context.backend(), context.installLog(), *action);
        // Refused calls are told too; tellRequestCall copes with a null record or name.
        wqim::tellRequestCall(context, u"ssim_UserAction", action, result);
        return result;
    });
}

WQIM_API int32_t WQIM_CDECL ssim_GetInformation(const HostRequestRecord* query, void** result) {
    return runExport([&] {
        ApplicationContext& context = ApplicationContext::instance();
        // The answer itself travels through result, so a null result is refused as well; the
        // return value is only the status. On a refusal here, *result is not written.
        const int32_t answer = !query || !query->name || !result || !context.backend().isLoaded()
                                   ? WQIM_RESULT_REFUSED
                                   : wqim::dispatchInformationRequest(context.backend(), *query, result);
        wqim::tellRequestCall(context, u"ssim_GetInformation", query, answer);
        return answer;
    });
}

WQIM_API int32_t WQIM_CDECL ssim_endWorkflow(void) {
    return runExport([] {
        // The slot goes back to the install log whatever happens to the end.
        struct SlotBackToInstallLog {
            // Runs as the lambda is left, after endWorkflow has destroyed the context, so the END
            // banner still goes to a callback the host has set.
            ~SlotBackToInstallLog() { wqim::logCallbackSlot().set(&wqim::installLogSink); }
        } const slotBack;
        // Told first, while the workflow's log is still open; the end always
        // returns 0.
        if (const ApplicationContext* context = ApplicationContext::current())
            wqim::tellCall(*context, u"ssim_endWorkflow", nullptr, 0);
        // Without a context this only marks the end, so a second call in a row does no harm and
        // also returns 0.
        ApplicationContext::endWorkflow();
        return 0;
    });
}

} // extern "C"
