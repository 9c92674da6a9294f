// The conflicting-process report of an arbitrary message with error 131.
#include <cstdlib>
#include <string>

#include "FuzzText.h"
#include "backend/ConflictingProcessReport.h"
#include "xml/XMLParser.h"

// Builds a report from the input and aborts if its frame, its well-formedness or its number of
// lines is wrong.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string message = wqim::fuzz::toText(data, size);
    // The report builder gets a bare pointer while the parser below gets the whole string; cutting
    // at the first zero makes both read the same text.
    message = message.substr(0, message.find(u'\0'));
    HostProgressNotification notification{};
    notification.kind = 4;
    notification.errorCode = 131;
    notification.messageText = reinterpret_cast<const wqim_char_t*>(message.c_str());

    const std::u16string report = wqim::buildConflictingProcessReport(notification);
    // An empty result means no report was made, which is accepted for any input.
    if (report.empty())
        return 0;
    const std::u16string open = u"<conflictingProcess>";
    const std::u16string close = u"&lt;br&gt;</conflictingProcess>";
    // The size test rules out overlapping frame parts and keeps the subtraction after it from
    // wrapping.
    if (report.compare(0, open.size(), open) != 0 || report.size() < open.size() + close.size() ||
        report.compare(report.size() - close.size(), close.size(), close) != 0)
        std::abort();
    // The fragment is one well-formed element whatever the names hold.
    wqim::XMLParser check;
    if (!check.initWithXMLString(report) || !check.nodeExistsXPath(u"/conflictingProcess"))
        std::abort();
    // One line a process: no name forges another.
    wqim::XMLParser listed;
    // Stays 0 when the message does not parse, so a report made from it may then list no process.
    int32_t processes = 0;
    if (listed.initWithXMLString(message))
        listed.getNodeListForXPath(u"//errorData/conflictingProcesses/process", &processes);
    const std::u16string line = u"&lt;br&gt;- ";
    int32_t lines = 0;
    for (std::size_t at = report.find(line); at != std::u16string::npos; at = report.find(line, at + line.size()))
        ++lines;
    // A name that smuggled in its own separator and dash would make lines exceed processes; a
    // dropped process would make it fall short.
    if (lines != processes)
        std::abort();
    return 0;
}
