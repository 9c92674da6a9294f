/*
 * Turns one backend progress record into the notification the host's callback gets. Construction
 * copies the figures and classifies the event; for a final one the caller must run completeFinal
 * before the callback, to add the summary path and message text. The notification's text pointers
 * lead into this object's own strings, so each string is filled before its pointer is taken.
 */
#include "backend/ProgressNotification.h"

#include "backend/BackendResult.h"
#include "backend/ConflictingProcessReport.h"
#include "backend/ProgressMessage.h"
#include "util/HostText.h"
#include "wqpim.h"

namespace wqim {
namespace {

int32_t kindOf(int32_t progressType) {
    switch (progressType) {
    case WQPIM_PROGRESS_INSTALL:
    case WQPIM_PROGRESS_STATUS: return WQIM_PROGRESS_KIND_STATUS;
    case WQPIM_PROGRESS_FAILED:
    case WQPIM_PROGRESS_SUCCEEDED: return WQIM_PROGRESS_KIND_FINAL;
    default: return WQIM_PROGRESS_KIND_PROGRESS;
    }
}

} // namespace

ProgressNotification::ProgressNotification(const BackendProgressRecord& record)
    : messageXml_(buildProgressMessage(record)), backendMessage_(textOrEmpty(record.genericProgressMessage)) {
    notification_.overallProgress = record.overallProgressPercentage;
    notification_.kind = kindOf(record.progressType);
    notification_.errorCode = hostResultOf(record.errorCode);
    notification_.messageXml = hostText(messageXml_);
    notification_.timeElapsed = record.timeElapsed;
    notification_.downloadSpeed = record.downloadSpeed;
    if (isFinal())
        notification_.finalFlag = record.progressType == WQPIM_PROGRESS_SUCCEEDED ? 1 : 0;
}

void ProgressNotification::completeFinal(const std::u16string& summaryPath) {
    summaryPath_ = summaryPath;
    notification_.summaryPath = hostText(summaryPath_);
    notification_.messageText = hostText(backendMessage_);
    // Built with the backend's text already in the notification; an empty report leaves that text
    // standing.
    report_ = buildConflictingProcessReport(notification_);
    if (!report_.empty())
        notification_.messageText = hostText(report_);
}

} // namespace wqim
