// The action dispatch behind ssim_UserAction: each action name becomes one
// backend call.
#include <cstring>
#include <string>

#include "backend/BackendBridge.h"
#include "backend/Dispatch.h"
#include "backend/RequestRewrite.h"
#include "installlog/InstallLog.h"
#include "util/HostText.h"
#include "util/ProcessLock.h"

namespace wqim {
namespace {

constexpr int32_t kRefused = WQIM_RESULT_REFUSED;

bool is(const wqim_char_t* name, const char16_t* expected) {
    return std::u16string(u16Text(name)) == expected;
}

// "retry" and "retryv2": a clean exit code and no errors of the failed
// attempt, before the backend is asked to try again.
int32_t retry(BackendBridge& backend, InstallLog& installLog, const std::u16string& controlText) {
    if (!backend.entryPoints().controlProgress)
        return kRefused;
    backend.exitCode().set(0);
    {
        // Backend threads may be counting lines into the tally meanwhile.
        ProcessLockGuard guard;
        installLog.resetErrors();
    }
    return backend.controlProgress(WQPIM_CONTROL_RETRY, controlText);
}

} // namespace

int32_t dispatchUserAction(BackendBridge& backend, InstallLog& installLog, const HostRequestRecord& action) {
    const wqim_char_t* name = action.name;
    const bool hasData = action.data != nullptr;

    if (is(name, u"install") || is(name, u"update"))
        return hasData ? backend.installProduct(rewriteRequest(action)) : kRefused;
    if (is(name, u"uninstall"))
        return hasData ? backend.unInstallProduct(u16Text(action.data)) : kRefused;
    if (is(name, u"retry"))
        return retry(backend, installLog, u"");
    if (is(name, u"retryv2"))
        return retry(backend, installLog, hasData ? std::u16string(u16Text(action.data)) : std::u16string());
    if (is(name, u"cancel"))
        return backend.controlProgress(WQPIM_CONTROL_CANCEL, u"");
    if (is(name, u"launchApp"))
        return hasData ? backend.launchProduct(u16Text(action.data)) : kRefused;
    if (is(name, u"checkForUpdate"))
        return hasData ? backend.checkForUpdate(u16Text(action.data)) : kRefused;
    return kRefused;
}

} // namespace wqim
