#include "ProgressView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wqimhost {
namespace {

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool sameWords(const std::string& a, const std::string& b) {
    auto plain = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        while (!text.empty() && (text.back() == '.' || text.back() == ' '))
            text.pop_back();
        return text;
    };
    return plain(a) == plain(b);
}

std::string bar(double percent, int width) {
    const double share = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) / 100.0 : 0.0;
    const int filled = static_cast<int>(share * width + 0.5);
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

} // namespace

std::string formatBytes(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    if (!std::isfinite(bytes) || bytes < 0)
        return "?";
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return unit == 0 ? printed("%.0f B", bytes) : printed("%.1f ", bytes) + units[unit];
}

std::string formatSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return "?";
    if (seconds < 60)
        return printed("%.1fs", seconds);
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ldm%02lds", whole / 60, whole % 60);
    return text;
}

std::string phaseName(int32_t progressType, const std::string& operation) {
    switch (progressType) {
    case 1: return "downloading";
    case 2: return operation == "uninstall" ? "removing" : "installing";
    case 4: return "checking";
    case 8: return "failed";
    case 16: return "succeeded";
    default: return "working";
    }
}

std::string progressLine(const std::string& operation, const Notification& n, int barWidth) {
    const ProgressDetails details = readProgressMessage(toUtf8(n.messageXml));
    std::string line = operation + "  ";
    if (barWidth > 0)
        line += bar(n.overallProgress, barWidth) + " ";
    line += printed("%5.1f%%", n.overallProgress);
    // A final event's words are its outcome's (outcomeLines).
    if (!n.final())
        line += "  " + phaseName(details.progressType, operation);
    if (n.downloadSpeed > 0 && !n.final())
        line += "  " + formatBytes(n.downloadSpeed) + "/s";
    if (details.sizeDownloaded > 0)
        line += "  " + formatBytes(static_cast<double>(details.sizeDownloaded));
    line += "  " + formatSeconds(n.timeElapsed);
    if (!details.message.empty() && !n.final())
        line += "  " + details.message;
    return line;
}

std::vector<std::string> outcomeLines(const std::string& operation, const Notification& n) {
    std::vector<std::string> lines;
    const std::string message = n.messageText ? toUtf8(*n.messageText) : std::string();
    const std::string outcome = n.finalFlag ? operation + " succeeded"
                                            : operation + " failed with error " + std::to_string(n.errorCode);
    if (const auto programs = readConflictReport(message)) {
        lines.push_back(outcome + ": stopped by running programs" + (programs->empty() ? " (none named)" : ":"));
        for (const std::string& program : *programs)
            lines.push_back("  - " + program);
    } else {
        // A backend's message that says just what the outcome says is not said twice.
        lines.push_back(message.empty() || sameWords(message, outcome) ? outcome : outcome + ": " + message);
    }
    if (n.summaryPath)
        lines.push_back("Summary.htm: " + toUtf8(*n.summaryPath));
    return lines;
}

} // namespace wqimhost
