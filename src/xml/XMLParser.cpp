/*
 * Keeps one DOM document and turns failures of the platform's DOM layer into plain results.
 * initWithXMLString has to succeed first: it creates a document, has the text screened and parsed,
 * and only then stores it; until that happens the other operations give up early. Queries hand out
 * shared handles into the document, and the list and append operations take such handles back as
 * arguments. Several operations run their DOM steps inside guarded, which logs the lines they
 * supply and returns their failure value.
 */
#include "xml/XMLParser.h"

#include <exception>

#include "platform/Errors.h"
#include "platform/XmlDom.h"
#include "util/UtilityLog.h"
#include "xml/XmlScreen.h"

namespace wqim {
namespace {

constexpr const char16_t* kComponent = u"XMLParser";

int lastErrorCode() { return static_cast<int>(platform::lastError()); }

void logDebug(const char16_t* message) { logUtility(WQIM_LEVEL_DEBUG, kComponent, message); }

// The two "Caught exception" lines of an operation: one for a failure the
// component reports, one for anything else (exhausted memory, say).
struct FailureLines {
    // Receives two values in this order, the failure's code for %x and the last system error for
    // %d; the other line receives only the system error. A new line must keep to these arguments.
    const char16_t* component;
    const char16_t* other;
};

// Runs one operation's DOM steps; a failure they raise is logged with the
// operation's lines and the result is failed.
template <typename Result, typename Steps>
Result guarded(const FailureLines& lines, Result failed, Steps steps) {
    try {
        // Only an exception reaches the log lines below. Steps that return a false or empty result
        // by themselves pass it through without a line.
        return steps();
    } catch (const platform::DomFailure& failure) {
        logUtility(WQIM_LEVEL_WARN, kComponent, lines.component, failure.code, lastErrorCode());
    } catch (const std::exception&) {
        logUtility(WQIM_LEVEL_WARN, kComponent, lines.other, lastErrorCode());
    }
    return failed;
}

} // namespace

XMLParser::~XMLParser() {
    // The document has to go before the runtime it may depend on is shut down. The flag limits the
    // shutdown to a runtime this parser started itself, so each successful start is paired with
    // one stop.
    document.reset();
    if (platformInitialised) {
        platform::uninitialiseComponentRuntime();
        platformInitialised = false;
    }
}

bool XMLParser::initWithXMLString(const std::u16string& text) {
    std::shared_ptr<platform::DomDocument> created;
    try {
        created = platform::createDomDocument();
        // A first creation that yields nothing may only mean that the runtime is not running on
        // this thread, so it is started and creation is tried once more, even if the start failed.
        // The flag is set only on success because the destructor acts on it.
        if (!created && !platformInitialised) {
            if (platform::initialiseComponentRuntime())
                platformInitialised = true;
            created = platform::createDomDocument();
        }
    } catch (const std::exception&) {
        created.reset();
    }
    if (!created) {
        logUtility(WQIM_LEVEL_WARN, kComponent, u"Failed in MSXML create instance error:%d", lastErrorCode());
        return false;
    }
    return guarded({u"Caught exception in ... initWithXMLString. com error:%x  system error:%d",
                    u"Caught exception in ... initWithXMLString. error:%d"},
                   false, [&] {
                       created->prepare();
                       // Screening stands before load, so a refused text never reaches the parser.
                       // The member is assigned only after both succeed, which is what keeps an
                       // earlier document in place on failure.
                       if (!xml::screenDocument(text) || !created->load(text))
                           return false;
                       document = std::move(created);
                       return true;
                   });
}

bool XMLParser::hasDocument(const char16_t* missingLine) const {
    if (document)
        return true;
    logDebug(missingLine);
    return false;
}

bool XMLParser::getRootNode(XMLElementRef& root) {
    if (!hasDocument(u"getRootNode ... XMLParser not Initialized ..."))
        return false;
    try {
        auto element = document->documentElement();
        if (!element)
            return false;
        root = XMLElementRef(std::move(element));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The query operations' lines name them as the log always has ("...XQuery").

bool XMLParser::nodeExistsXPath(const std::u16string& query) {
    // Says nothing when there is no document; the callers in this class have already logged their
    // own line through hasDocument by then.
    if (!document)
        return false;
    return guarded({u"Caught exception in ... nodeExistsXQuery. com error:%x  system error:%d",
                    u"Caught exception in ... nodeExistsXQuery. error:%d"},
                   false, [&] {
                       int32_t count = 0;
                       const auto list = document->selectNodes(query);
                       // Only an unreadable length is absorbed here. A failure of selectNodes
                       // itself, such as one raised for a malformed query, still reaches guarded
                       // and is logged.
                       try {
                           count = list ? list->length() : 0;
                       } catch (const platform::DomFailure&) {
                           count = 0;  // a length that cannot be read counts as none
                       }
                       return count != 0;
                   });
}

XMLElementRef XMLParser::getNodeForXPath(const std::u16string& query) {
    // The query is evaluated once here and again below. One that raises a failure is logged under
    // the nodeExistsXQuery lines and ends here, so the lines below serve failures of the second
    // evaluation.
    if (!hasDocument(u"getNodeForXQuery ... XMLParser not Initialized ...") || !nodeExistsXPath(query))
        return {};
    return guarded({u"Caught exception in ... getNodeForXQuery. com error:%x  system error:%d",
                    u"Caught exception in ... getNodeForXQuery. error:%d"},
                   XMLElementRef(), [&] {
                       const auto list = document->selectNodes(query);
                       if (!list || list->length() == 0)
                           return XMLElementRef();
                       // A null element becomes an empty handle, so a first match that is not an
                       // element reads as none.
                       return XMLElementRef(list->elementAt(0));
                   });
}

XMLNodeListRef XMLParser::getNodeListForXPath(const std::u16string& query, int32_t* count) {
    if (count)
        *count = 0;
    if (!hasDocument(u"getNodeListForXQuery ... XMLParser not Initialized ...") || !nodeExistsXPath(query))
        return {};
    XMLNodeListRef result = guarded({u"Caught exception in ... getNodeListForXQuery. com error:%x  system error:%d",
                                     u"Caught exception in ... getNodeListForXQuery. error:%d"},
                                    XMLNodeListRef(), [&] {
                                        auto list = document->selectNodes(query);
                                        if (!list)
                                            return XMLNodeListRef();
                                        const int32_t length = list->length();
                                        if (count)
                                            *count = length;
                                        return XMLNodeListRef(std::move(list));
                                    });
    // An empty result goes with a count of 0 whichever way it came about, so callers may rely on
    // either one.
    if (result.empty() && count)
        *count = 0;
    return result;
}

bool XMLParser::getNodeTextFromList(const XMLNodeListRef& list, int32_t index, std::u16string& text) {
    if (!document || list.empty())
        return false;
    try {
        // Read into a local first, so that a failed read cannot leave the caller's text half
        // changed. The index goes to the list as it is, without a range check here.
        std::u16string value;
        if (!list.node_->textAt(index, value))
            return false;
        text = std::move(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool XMLParser::addChildToNode(const XMLElementRef& newNode, const XMLElementRef& node) {
    // Both handles are dereferenced below, so an empty one has to be turned away first.
    if (newNode.empty() || node.empty()) {
        logDebug(u"addChildToNode ... newNode or node is null!");
        return false;
    }
    if (!hasDocument(u"addChildToNode ... XMLParser not Initialized ..."))
        return false;
    return guarded({u"Caught exception in ... addChildToNode. com error:%x  system error:%d",
                    u"Caught exception in ... addChildToNode. error:%d"},
                   false, [&] {
                       document->appendChild(*node.node_, *newNode.node_);
                       return true;
                   });
}

bool XMLParser::addChildToNode(const std::u16string& name, const std::u16string& text, const XMLElementRef& node,
                               XMLElementRef& newNode) {
    return appendNewChild(name, text, node, &newNode);
}

bool XMLParser::addChildToNode(const std::u16string& name, const std::u16string& text, const XMLElementRef& node) {
    return appendNewChild(name, text, node, nullptr);
}

// Shared by both creating forms. A null newNode means that the caller wants no handle back, and it
// also selects the wording of the failure line.
bool XMLParser::appendNewChild(const std::u16string& name, const std::u16string& text, const XMLElementRef& node,
                               XMLElementRef* newNode) {
    if (node.empty()) {
        logDebug(u"addChildToNode ... node is null!");
        return false;
    }
    if (!hasDocument(u"addChildToNode ... XMLParser not Initialized ..."))
        return false;
    // The two forms have always differed by the full stop.
    const FailureLines lines = {u"Caught exception in ... addChildToNode. com error:%x  system error:%d",
                                newNode ? u"Caught exception in ... addChildToNode error:%d"
                                        : u"Caught exception in ... addChildToNode. error:%d"};
    return guarded(lines, false, [&] {
        // Not every component checks the name itself, and none refuses text
        // it can only write out as a document nobody can read back. An
        // unpaired surrogate becomes U+FFFD, as in every text conversion;
        // a control character has no form in XML at all.
        if (!xml::isXmlName(name))
            throw platform::DomFailure{platform::kDomUnspecifiedFailure};
        // Pairing comes before the check because isXmlText refuses an unpaired surrogate. The text
        // "a" followed by a lone 0xD800 becomes "a" and U+FFFD and is accepted, while a text
        // holding 0x1 is still refused.
        const std::u16string value = xml::withPairedSurrogates(text);
        if (!xml::isXmlText(value))
            throw platform::DomFailure{platform::kDomInvalidArgument};
        // The element is filled before it is attached, so a failure in creating it or setting its
        // text leaves the children of node as they were. The caller's handle is written last, once
        // the append has succeeded.
        auto element = document->createElement(name);
        document->setText(*element, value);
        document->appendChild(*node.node_, *element);
        if (newNode)
            *newNode = XMLElementRef(std::move(element));
        return true;
    });
}

bool XMLParser::getXMLString(std::u16string& text) {
    if (!hasDocument(u"getXMLString ... XMLParser not Initialized ..."))
        return false;
    return guarded({u"Caught exception in ... getXMLString. com error:%x  system error:%d",
                    u"Caught exception in ... getXMLString. error:%d"},
                   false, [&] {
                       // Serialised into a local, so the caller's text changes only when the whole
                       // markup was produced.
                       std::u16string markup;
                       if (!document->serialise(markup))
                           return false;
                       text = std::move(markup);
                       return true;
                   });
}

} // namespace wqim
