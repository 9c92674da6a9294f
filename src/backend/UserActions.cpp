// Each action name becomes one backend call.
#include "backend/UserActions.h"

#include <string>

#include "backend/BackendBridge.h"
#include "backend/RequestName.h"
#include "backend/RequestRewrite.h"
#include "installlog/InstallLog.h"
#include "util/HostText.h"

namespace wqim {
namespace {

// "retry" and "retryv2": a clean exit code and no errors of the failed
// attempt, before the backend is asked to try again.
int32_t retry(BackendBridge& backend, InstallLog& installLog, const std::u16string& controlText) {
    if (!backend.entryPoints().controlProgress)
        return WQIM_RESULT_REFUSED;
    backend.exitCode().set(0);
    installLog.resetErrors();
    return backend.controlProgress(WQPIM_CONTROL_RETRY, controlText);
}

} // namespace

int32_t dispatchUserAction(BackendBridge& backend, InstallLog& installLog, const HostRequestRecord& action) {
    const bool hasData = action.data != nullptr;

    if (hasName(action, u"install") || hasName(action, u"update"))
        return hasData ? backend.installProduct(rewriteRequest(action)) : WQIM_RESULT_REFUSED;
    if (hasName(action, u"uninstall"))
        return hasData ? backend.unInstallProduct(u16Text(action.data)) : WQIM_RESULT_REFUSED;
    if (hasName(action, u"retry"))
        return retry(backend, installLog, u"");
    if (hasName(action, u"retryv2"))
        return retry(backend, installLog, textOrEmpty(action.data));
    if (hasName(action, u"cancel"))
        return backend.controlProgress(WQPIM_CONTROL_CANCEL, u"");
    if (hasName(action, u"launchApp"))
        return hasData ? backend.launchProduct(u16Text(action.data)) : WQIM_RESULT_REFUSED;
    if (hasName(action, u"checkForUpdate"))
        return hasData ? backend.checkForUpdate(u16Text(action.data)) : WQIM_RESULT_REFUSED;
    return WQIM_RESULT_REFUSED;
}

} // namespace wqim
