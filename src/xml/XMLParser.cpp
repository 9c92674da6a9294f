#include "xml/XMLParser.h"

#include "platform/Errors.h"
#include "platform/XmlDom.h"
#include "util/UtilityLog.h"
#include "xml/XmlScreen.h"

namespace wqim {
namespace {

constexpr const char16_t* kComponent = u"XMLParser";

int lastErrorCode() { return static_cast<int>(platform::lastError()); }

void logDebug(const char16_t* message) { logUtility(WQIM_LEVEL_DEBUG, kComponent, message); }

// The two "Caught exception" lines of an operation.
void logComponentFailure(const char16_t* format, const platform::DomFailure& failure) {
    logUtility(WQIM_LEVEL_WARN, kComponent, format, failure.code, lastErrorCode());
}
void logOtherFailure(const char16_t* format) { logUtility(WQIM_LEVEL_WARN, kComponent, format, lastErrorCode()); }

} // namespace

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() {
    try {
        document.reset();
    } catch (...) {
    }
    if (platformInitialised) {
        platform::uninitialiseComponentRuntime();
        platformInitialised = false;
    }
}

bool XMLParser::initWithXMLString(const std::u16string& text) {
    std::shared_ptr<platform::DomDocument> created;
    try {
        created = platform::createDomDocument();
        if (!created && !platformInitialised) {
            if (platform::initialiseComponentRuntime())
                platformInitialised = true;
            created = platform::createDomDocument();
        }
    } catch (...) {
        created.reset();
    }
    if (!created) {
        logUtility(WQIM_LEVEL_WARN, kComponent, u"Failed in MSXML create instance error:%d", lastErrorCode());
        return false;
    }
    try {
        created->prepare();
        if (!xml::screenDocument(text) || !created->load(text))
            return false;
        document = std::move(created);
        return true;
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... initWithXMLString. com error:%x  system error:%d", failure);
    } catch (...) {
        logOtherFailure(u"Caught exception in ... initWithXMLString. error:%d");
    }
    return false;
}

bool XMLParser::getRootNode(XMLElementRef& root) {
    if (!document) {
        logDebug(u"getRootNode ... XMLParser not Initialized ...");
        return false;
    }
    try {
        auto element = document->documentElement();
        if (!element)
            return false;
        root = XMLElementRef(std::move(element));
        return true;
    } catch (...) {
        return false;
    }
}

bool XMLParser::nodeExistsXQuery(const std::u16string& query) {
    if (!document)
        return false;
    try {
        int32_t count = 0;
        {
            const auto list = document->selectNodes(query);
            try {
                count = list ? list->length() : 0;
            } catch (const platform::DomFailure&) {
                count = 0;
            }
        }
        return count != 0;
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... nodeExistsXQuery. com error:%x  system error:%d", failure);
    } catch (...) {
        logOtherFailure(u"Caught exception in ... nodeExistsXQuery. error:%d");
    }
    return false;
}

XMLElementRef XMLParser::getNodeForXQuery(const std::u16string& query) {
    if (!document) {
        logDebug(u"getNodeForXQuery ... XMLParser not Initialized ...");
        return {};
    }
    if (!nodeExistsXQuery(query))
        return {};
    try {
        const auto list = document->selectNodes(query);
        if (!list || list->length() == 0)
            return {};
        auto element = list->elementAt(0);
        if (!element)
            return {};
        return XMLElementRef(std::move(element));
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... getNodeForXQuery. com error:%x  system error:%d", failure);
    } catch (...) {
        logOtherFailure(u"Caught exception in ... getNodeForXQuery. error:%d");
    }
    return {};
}

XMLNodeListRef XMLParser::getNodeListForXQuery(const std::u16string& query, int32_t* count) {
    if (count)
        *count = 0;
    if (!document) {
        logDebug(u"getNodeListForXQuery ... XMLParser not Initialized ...");
        return {};
    }
    if (!nodeExistsXQuery(query))
        return {};
    try {
        auto list = document->selectNodes(query);
        if (!list)
            return {};
        const int32_t length = list->length();
        if (count)
            *count = length;
        return XMLNodeListRef(std::move(list));
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... getNodeListForXQuery. com error:%x  system error:%d", failure);
    } catch (...) {
        logOtherFailure(u"Caught exception in ... getNodeListForXQuery. error:%d");
    }
    if (count)
        *count = 0;
    return {};
}

bool XMLParser::getNodeTextFromList(const XMLNodeListRef& list, int32_t index, std::u16string& text) {
    if (!document || list.empty())
        return false;
    try {
        std::u16string value;
        if (!list.list_->textAt(index, value))
            return false;
        text = std::move(value);
        return true;
    } catch (...) {
        return false;
    }
}

bool XMLParser::addChildToNode(const XMLElementRef& newNode, const XMLElementRef& node) {
    if (newNode.empty() || node.empty()) {
        logDebug(u"addChildToNode ... newNode or node is null!");
        return false;
    }
    if (!document) {
        logDebug(u"addChildToNode ... XMLParser not Initialized ...");
        return false;
    }
    try {
        document->appendChild(*node.element_, *newNode.element_);
        return true;
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... addChildToNode. com error:%x  system error:%d", failure);
    } catch (...) {
        logOtherFailure(u"Caught exception in ... addChildToNode. error:%d");
    }
    return false;
}

bool XMLParser::addChildToNode(const std::u16string& name, const std::u16string& text, const XMLElementRef& node,
                               XMLElementRef& newNode) {
    return appendNewChild(name, text, node, &newNode);
}

bool XMLParser::addChildToNode(const std::u16string& name, const std::u16string& text, const XMLElementRef& node) {
    return appendNewChild(name, text, node, nullptr);
}

bool XMLParser::appendNewChild(const std::u16string& name, const std::u16string& text, const XMLElementRef& node,
                               XMLElementRef* newNode) {
    if (node.empty()) {
        logDebug(u"addChildToNode ... node is null!");
        return false;
    }
    if (!document) {
        logDebug(u"addChildToNode ... XMLParser not Initialized ...");
        return false;
    }
    try {
        // Not every component checks the name itself, and none refuses text
        // it can only write out as a document nobody can read back. An
        // unpaired surrogate becomes U+FFFD, as in every text conversion;
        // a control character has no form in XML at all.
        if (!xml::isXmlName(name))
            throw platform::DomFailure{platform::kDomUnspecifiedFailure};
        const std::u16string value = xml::withPairedSurrogates(text);
        if (!xml::isXmlText(value))
            throw platform::DomFailure{platform::kDomInvalidArgument};
        auto element = document->createElement(name);
        document->setText(*element, value);
        document->appendChild(*node.element_, *element);
        if (newNode)
            *newNode = XMLElementRef(std::move(element));
        return true;
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... addChildToNode. com error:%x  system error:%d", failure);
    } catch (...) {
        // The two forms have always differed by the full stop.
        logOtherFailure(newNode ? u"Caught exception in ... addChildToNode error:%d"
                                : u"Caught exception in ... addChildToNode. error:%d");
    }
    return false;
}

bool XMLParser::getXMLString(std::u16string& text) {
    if (!document) {
        logDebug(u"getXMLString ... XMLParser not Initialized ...");
        return false;
    }
    try {
        std::u16string markup;
        if (!document->serialise(markup))
            return false;
        text = std::move(markup);
        return true;
    } catch (const platform::DomFailure& failure) {
        logComponentFailure(u"Caught exception in ... getXMLString. com error:%x  system error:%d", failure);
    } catch (...) {
        logOtherFailure(u"Caught exception in ... getXMLString. error:%d");
    }
    return false;
}

} // namespace wqim
