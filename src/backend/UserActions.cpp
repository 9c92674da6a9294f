// The action dispatch behind ssim_UserAction: each action name becomes one
// backend call.
#include <cstring>
#include <string>

#include "backend/Dispatch.h"
#include "backend/RequestRewrite.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "util/ProcessLock.h"

namespace wqim {
namespace {

constexpr int32_t kRefused = WQIM_RESULT_REFUSED;

const char16_t* text(const wqim_char_t* s) { return reinterpret_cast<const char16_t*>(s); }

bool is(const wqim_char_t* name, const char16_t* expected) {
    return std::u16string(text(name)) == expected;
}

// "retry" and "retryv2": a clean exit code and no errors of the failed
// attempt, before the backend is asked to try again.
int32_t retry(ApplicationContext& context, const std::u16string& controlText) {
    if (!context.backend().entryPoints().controlProgress)
        return kRefused;
    context.setExitCode(0);
    {
        // Backend threads may be counting lines into the tally meanwhile.
        ProcessLockGuard guard;
        context.installLog().resetErrors();
    }
    return context.backend().controlProgress(WQPIM_CONTROL_RETRY, controlText);
}

} // namespace

int32_t dispatchUserAction(ApplicationContext& context, const HostRequestRecord& action) {
    BackendBridge& backend = context.backend();
    const wqim_char_t* name = action.name;
    const bool hasData = action.data != nullptr;

    if (is(name, u"install") || is(name, u"update"))
        return hasData ? backend.installProduct(rewriteRequest(action)) : kRefused;
    if (is(name, u"uninstall"))
        return hasData ? backend.unInstallProduct(text(action.data)) : kRefused;
    if (is(name, u"retry"))
        return retry(context, u"");
    if (is(name, u"retryv2"))
        return retry(context, hasData ? std::u16string(text(action.data)) : std::u16string());
    if (is(name, u"cancel"))
        return backend.controlProgress(WQPIM_CONTROL_CANCEL, u"");
    if (is(name, u"launchApp"))
        return hasData ? backend.launchProduct(text(action.data)) : kRefused;
    if (is(name, u"checkForUpdate"))
        return hasData ? backend.checkForUpdate(text(action.data)) : kRefused;
    return kRefused;
}

} // namespace wqim
