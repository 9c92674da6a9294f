/*
 * Turns a progress record from the backend into the notification that the host's callback
 * receives. onBackendProgress is the function the backend calls; it keeps exceptions in and hands
 * the record to the application context. handleProgress picks the kind of event, and for a final
 * one also sets the exit code, produces the summary and looks for a conflict report before it
 * calls the host.
 */
#include "backend/ProgressHandler.h"

#include <string>

#include "backend/ConflictingProcessReport.h"
#include "backend/ProgressMessage.h"
#include "host/ApplicationContext.h"

namespace wqim {
namespace {

const wqim_char_t* hostText(const std::u16string& s) { return reinterpret_cast<const wqim_char_t*>(s.c_str()); }

} // namespace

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
    // Everything the notification points to lives in this frame until the
    // host's callback has returned.
    const std::u16string messageXml = buildProgressMessage(*record);
    std::u16string summaryPath;
    std::u16string report;
    const std::u16string noText;

    // Zeroed first, so fields that only a final event fills go out as null or 0 for the others.
    HostProgressNotification notification{};
    notification.overallProgress = record->overallProgressPercentage;
    notification.errorCode = record->errorCode == WQPIM_RESULT_UNAVAILABLE ? WQIM_RESULT_REFUSED : record->errorCode;
    notification.messageXml = hostText(messageXml);
    notification.timeElapsed = record->timeElapsed;
    notification.downloadSpeed = record->downloadSpeed;

    switch (record->progressType) {
    case WQPIM_PROGRESS_INSTALL:
    case WQPIM_PROGRESS_STATUS:
        notification.kind = WQIM_PROGRESS_KIND_STATUS;
        break;
    case WQPIM_PROGRESS_FAILED:
    case WQPIM_PROGRESS_SUCCEEDED:
        notification.kind = WQIM_PROGRESS_KIND_FINAL;
        notification.finalFlag = record->progressType == WQPIM_PROGRESS_SUCCEEDED ? 1 : 0;
        // Stored ahead of the callback below, so the exit code is in place when the host hears of
        // the end.
        setExitCode(notification.errorCode);
        logSummary();
        writeSummaryFile(summaryPath);
        // Taken after the call that fills the string, since a change to it could invalidate the
        // pointer.
        notification.summaryPath = hostText(summaryPath);
        notification.messageText =
            record->genericProgressMessage ? record->genericProgressMessage : hostText(noText);
        // The report is built from errorCode and messageText, so both must be set before this
        // call.
        report = buildConflictingProcessReport(notification);
        if (!report.empty())
            notification.messageText = hostText(report);
        break;
    default:
        notification.kind = WQIM_PROGRESS_KIND_PROGRESS;
        break;
    }

    // The pointer is loaded once, so a callback cleared on another thread cannot become null
    // between the test and the call.
    if (const HostProgressCallback callback = backend().progressCallback())
        callback(&notification);
    return 0;
}

} // namespace wqim
