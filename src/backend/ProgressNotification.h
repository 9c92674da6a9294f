// What the host is told of one backend progress event: the XML message and
// the notification record, classified by the event's progress type.
#pragma once
#include <string>

#include "wqim.h"

namespace wqim {

// The notification points into this object, which therefore neither copies
// nor moves; it must outlive the host's callback.
class ProgressNotification {
public:
    explicit ProgressNotification(const BackendProgressRecord& record);
    ProgressNotification(const ProgressNotification&) = delete;
    ProgressNotification& operator=(const ProgressNotification&) = delete;

    // Progress type 8 or 16: the event ends the operation.
    bool isFinal() const { return notification_.kind == WQIM_PROGRESS_KIND_FINAL; }
    // The backend's error code with 101 shown as 1.
    int32_t errorCode() const { return notification_.errorCode; }
    // A final event's summary file and message text: the conflicting-process
    // report where there is one, else the backend's message.
    void completeFinal(const std::u16string& summaryPath);

    const HostProgressNotification& notification() const { return notification_; }

private:
    const std::u16string messageXml_;
    const std::u16string backendMessage_;  // empty when there was none: a final event still shows a text
    std::u16string summaryPath_;
    std::u16string report_;
    HostProgressNotification notification_{};
};

} // namespace wqim
