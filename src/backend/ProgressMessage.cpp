#include "backend/ProgressMessage.h"

#include <new>

#include "util/HostText.h"
#include "util/StringUtils.h"
#include "xml/XMLParser.h"

namespace wqim {
namespace {

std::u16string floatText(float value) {
    std::u16string text;
    StringUtils::doubleToNativeString(static_cast<double>(value), text);
    return text;
}

std::u16string int64Text(int64_t value) {
    std::u16string text;
    StringUtils::int64ToNativeString(value, text);
    return text;
}

} // namespace

std::u16string buildProgressMessage(const BackendProgressRecord& record) {
    std::u16string result;
    try {
        // Parsers before handles: the handles must go first.
        XMLParser message;
        XMLParser embedded;
        XMLElementRef root;
        XMLElementRef msgData;
        XMLElementRef embeddedRoot;
        XMLElementRef holder;

        message.initWithXMLString(u"<ProgressData/>");
        message.getRootNode(root);
        message.addChildToNode(u"MsgName", u"wqpimProgressCallback", root);
        message.addChildToNode(u"MsgData", u"", root, msgData);

        // The backend owes us both texts; a missing one is carried as empty text.
        message.addChildToNode(u"sessionID", textOrEmpty(record.sessionID), msgData);
        message.addChildToNode(u"progressType", StringUtils::intToNativeString(record.progressType), msgData);
        message.addChildToNode(u"errorCode", StringUtils::intToNativeString(record.errorCode), msgData);
        message.addChildToNode(u"overallProgressPercentage", floatText(record.overallProgressPercentage), msgData);
        message.addChildToNode(u"downloadPercentage", floatText(record.downloadPercentage), msgData);
        message.addChildToNode(u"installPercentage", floatText(record.installPercentage), msgData);
        message.addChildToNode(u"downloadSpeed", floatText(record.downloadSpeed), msgData);
        message.addChildToNode(u"sizeDownloaded", int64Text(record.sizeDownloaded), msgData);
        message.addChildToNode(u"timeElapsed", floatText(record.timeElapsed), msgData);

        const std::u16string generic = textOrEmpty(record.genericProgressMessage);
        if (embedded.initWithXMLString(generic) && embedded.getRootNode(embeddedRoot)) {
            message.addChildToNode(u"genericProgressMessage", u"", msgData, holder);
            message.addChildToNode(embeddedRoot, holder);
        } else {
            message.addChildToNode(u"genericProgressMessage", generic, msgData);
        }

        message.getXMLString(result);
    } catch (const std::bad_alloc&) {
        // The parser fails no other way than by its results: only memory
        // can run out here, and the host is notified all the same, without
        // the message.
        result.clear();
    }
    return result;
}

} // namespace wqim
