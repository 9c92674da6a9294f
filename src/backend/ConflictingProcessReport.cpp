#include "backend/ConflictingProcessReport.h"

#include <new>

#include "util/HostText.h"
#include "wqpim.h"
#include "xml/XMLParser.h"

namespace wqim {
namespace {

// The report goes to the host as markup: a name such as "AT&T Updater" must
// not break it.
void appendEscaped(std::u16string& out, const std::u16string& text) {
    for (const char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c; break;
        }
    }
}

} // namespace

std::u16string buildConflictingProcessReport(const HostProgressNotification& notification) {
    if (notification.errorCode != WQPIM_ERROR_CONFLICTING_PROCESSES || !notification.messageText)
        return std::u16string();
    try {
        XMLParser parser;
        if (!parser.initWithXMLString(u16Text(notification.messageText)))
            return std::u16string();

        std::u16string report = u"<conflictingProcess>";
        int32_t count = 0;
        const XMLNodeListRef processes =
            parser.getNodeListForXQuery(u"//errorData/conflictingProcesses/process", &count);
        for (int32_t i = 0; i < count; ++i) {
            std::u16string name;
            parser.getNodeTextFromList(processes, i, name);
            report += u"&lt;br&gt;- ";
            appendEscaped(report, name);
        }
        report += u"&lt;br&gt;</conflictingProcess>";
        return report;
    } catch (const std::bad_alloc&) {
        return std::u16string();
    }
}

} // namespace wqim
