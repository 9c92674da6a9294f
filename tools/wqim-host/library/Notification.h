// What the host keeps of a progress notification (the library's record and
// its texts live only during the callback), and what it reads out of the
// texts: the fields of the "ProgressData" message and the programs of a
// conflicting-process report.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Text.h"
#include "wqim.h"

namespace wqimhost {

struct Notification {
    // The record's fields.
    float overallProgress = 0;
    int32_t kind = 0;
    int32_t errorCode = 0;
    uint8_t finalFlag = 0;
    WideText messageXml;
    std::optional<WideText> summaryPath;
    std::optional<WideText> messageText;
    float timeElapsed = 0;
    float downloadSpeed = 0;

    static Notification copyOf(const HostProgressNotification& record);
    bool final() const { return kind == WQIM_PROGRESS_KIND_FINAL; }
};

// The "MsgData" fields of the message XML the host needs for display.
struct ProgressDetails {
    bool parsed = false;
    int32_t progressType = 0;
    int64_t sizeDownloaded = 0;
    double downloadPercentage = 0;
    double installPercentage = 0;
    std::string message;  // the backend's text; a document as "name: text" pairs
};

ProgressDetails readProgressMessage(const std::string& messageXml);

// The program names of a "conflictingProcess" report, whose lines are
// separated by the escaped break "&lt;br&gt;- "; none when the text is not
// such a report.
std::optional<std::vector<std::string>> readConflictReport(const std::string& messageText);

const char* kindName(int32_t kind);

} // namespace wqimhost
