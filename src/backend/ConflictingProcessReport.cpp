#include "backend/ConflictingProcessReport.h"

#include <new>

#include "util/HostText.h"
#include "util/MarkupText.h"
#include "wqpim.h"
#include "xml/XMLParser.h"

namespace wqim {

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
            parser.getNodeListForXPath(u"//errorData/conflictingProcesses/process", &count);
        for (int32_t i = 0; i < count; ++i) {
            std::u16string name;
            parser.getNodeTextFromList(processes, i, name);
            report += u"&lt;br&gt;- ";
            // The fragment's text is markup for the host's display, whose
            // line breaks are the "<br>" pieces: a name, which any user can
            // give a program, is escaped as text of that display, and then
            // as text of the fragment. Once escaped, "<br>- x" would add a
            // line and "<img onerror=...>" markup to the display.
            std::u16string shown;
            appendEscapedMarkup(shown, name);
            appendEscapedMarkup(report, shown);
        }
        report += u"&lt;br&gt;</conflictingProcess>";
        return report;
    } catch (const std::bad_alloc&) {
        return std::u16string();
    }
}

} // namespace wqim
