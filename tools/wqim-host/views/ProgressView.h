// A progress notification in words: the bar or line of an event that is
// not final, the outcome of a final one.
#pragma once
#include <string>
#include <vector>

#include "Notification.h"

namespace wqimhost {

std::string formatBytes(double bytes);  // "640.0 MiB"
std::string formatSeconds(double seconds);  // "3.1s", "2m05s"
std::string phaseName(int32_t progressType, const std::string& operation);

// "install  [######......]  50.0%  installing  2.4 MiB/s  5.0 GiB  1.2s  message";
// without a bar when barWidth is 0.
std::string progressLine(const std::string& operation, const Notification& notification, int barWidth);

// The lines of a final event: outcome and message (the programs of a
// conflicting-process report one per line), then the summary file.
std::vector<std::string> outcomeLines(const std::string& operation, const Notification& notification);

} // namespace wqimhost
