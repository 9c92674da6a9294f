#include "Notification.h"

#include <cstdlib>

#include "Xml.h"

namespace wqimhost {
namespace {

std::optional<WideText> copiedText(const wqim_char_t* text) {
    return text ? std::optional<WideText>(WideText(text)) : std::nullopt;
}

int64_t integerOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

double numberOf(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A message document in one line: the texts of its leaf elements.
void describe(const XmlElement& element, std::string& out) {
    if (element.children.empty()) {
        if (!out.empty())
            out += ", ";
        out += element.text.empty() ? element.name : element.name + ": " + element.text;
        return;
    }
    for (const XmlElement& child : element.children)
        describe(child, out);
}

} // namespace

Notification Notification::copyOf(const HostProgressNotification& record) {
    Notification n;
    n.overallProgress = record.overallProgress;
    n.kind = record.kind;
    n.errorCode = record.errorCode;
    n.finalFlag = record.kind == WQIM_PROGRESS_KIND_FINAL ? record.finalFlag : 0;  // filled for finals only
    n.messageXml = record.messageXml ? WideText(record.messageXml) : WideText();
    n.summaryPath = copiedText(record.summaryPath);
    n.messageText = copiedText(record.messageText);
    n.timeElapsed = record.timeElapsed;
    n.downloadSpeed = record.downloadSpeed;
    return n;
}

ProgressDetails readProgressMessage(const std::string& messageXml) {
    ProgressDetails details;
    XmlElement root;
    if (!parseXml(messageXml, root) || root.name != "ProgressData")
        return details;
    const XmlElement* data = root.child("MsgData");
    if (!data)
        return details;
    details.parsed = true;
    auto field = [&](const char* name) {
        const XmlElement* element = data->child(name);
        return element ? element->text : std::string();
    };
    details.progressType = static_cast<int32_t>(integerOf(field("progressType")));
    details.sizeDownloaded = integerOf(field("sizeDownloaded"));
    details.downloadPercentage = numberOf(field("downloadPercentage"));
    details.installPercentage = numberOf(field("installPercentage"));
    if (const XmlElement* message = data->child("genericProgressMessage")) {
        if (message->children.empty())
            details.message = message->text;
        else
            describe(*message, details.message);
    }
    return details;
}

std::optional<std::vector<std::string>> readConflictReport(const std::string& messageText) {
    static const std::string open = "<conflictingProcess>";
    static const std::string close = "</conflictingProcess>";
    static const std::string lineBreak = "&lt;br&gt;";
    if (messageText.compare(0, open.size(), open) != 0 || messageText.size() < open.size() + close.size() ||
        messageText.compare(messageText.size() - close.size(), close.size(), close) != 0)
        return std::nullopt;
    const std::string body = messageText.substr(open.size(), messageText.size() - open.size() - close.size());
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= body.size()) {
        std::size_t end = body.find(lineBreak, from);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(from, end - from);
        if (line.compare(0, 2, "- ") == 0)
            line.erase(0, 2);
        if (!line.empty())
            names.push_back(line);
        from = end + lineBreak.size();
    }
    return names;
}

const char* kindName(int32_t kind) {
    switch (kind) {
    case WQIM_PROGRESS_KIND_PROGRESS: return "progress";
    case WQIM_PROGRESS_KIND_STATUS: return "status";
    case WQIM_PROGRESS_KIND_FINAL: return "final";
    default: return "unknown";
    }
}

} // namespace wqimhost
