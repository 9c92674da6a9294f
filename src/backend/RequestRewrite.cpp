#include "backend/RequestRewrite.h"

#include <new>

#include "util/HostText.h"
#include "xml/XMLParser.h"

namespace wqim {

std::u16string rewriteRequest(const HostRequestRecord& action) {
    if (!action.data)
        return std::u16string();
    std::u16string result(u16Text(action.data));
    try {
        // Each step below is a no-op on a parser without a document, so a
        // text that does not parse falls through to the unchanged result.
        XMLParser parser;
        parser.initWithXMLString(result);
        XMLElementRef root;
        parser.getRootNode(root);

        XMLElementRef requestInfo = parser.getNodeForXPath(u"/DriverInfo/RequestInfo");
        if (!requestInfo)
            parser.addChildToNode(u"RequestInfo", u"", root, requestInfo);
        if (action.installFolder && !parser.getNodeForXPath(u"/DriverInfo/RequestInfo/InstallDir"))
            parser.addChildToNode(u"InstallDir", u16Text(action.installFolder), requestInfo);
        if (action.installLanguage && !parser.getNodeForXPath(u"/DriverInfo/RequestInfo/InstallLanguage"))
            parser.addChildToNode(u"InstallLanguage", u16Text(action.installLanguage), requestInfo);
        parser.addChildToNode(u"deleteUserPreferences", u"false", requestInfo);

        std::u16string rewritten;
        if (parser.getXMLString(rewritten))
            result.swap(rewritten);
    } catch (const std::bad_alloc&) {
        // Out of memory half-way: the backend gets the request as it came.
    }
    return result;
}

} // namespace wqim
