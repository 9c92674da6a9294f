#include "backend/ProgressHandler.h"

#include "host/ApplicationContext.h"

namespace wqim {

int32_t WQIM_CDECL onBackendProgress(const BackendProgressRecord* record) {
    try {
        ApplicationContext::instance().handleProgress(record);
    } catch (...) {
        // Never let a failure unwind into the backend's thread.
    }
    return 0;
}

int32_t ApplicationContext::handleProgress(const BackendProgressRecord* record) {
    if (!record)
        return 0;
    HostProgressNotification notification{};
    notification.overallProgress = record->overallProgressPercentage;
    notification.errorCode = record->errorCode == 101 ? 1 : record->errorCode;
    notification.timeElapsed = record->timeElapsed;
    notification.downloadSpeed = record->downloadSpeed;
    const bool final = record->progressType == 8 || record->progressType == 16;
    notification.kind = final ? 4 : (record->progressType == 2 || record->progressType == 4) ? 3 : 2;
    if (final) {
        notification.finalFlag = record->progressType == 16 ? 1 : 0;
        setExitCode(notification.errorCode);
        notification.messageText = record->genericProgressMessage;
    }
    if (const HostProgressCallback callback = backend().progressCallback())
        callback(&notification);
    return 0;
}

} // namespace wqim
