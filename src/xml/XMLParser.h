// One XML document in memory: parse a text, find nodes by a query, add child
// elements, read the text of listed nodes, write the document back as text.
// Every failure becomes a false or empty result (logged through the utility
// log sink, "XMLParser"); nothing leaves an operation as an exception.
//
// Queries are location paths ("/DriverInfo/RequestInfo",
// "//errorData/conflictingProcesses/process") evaluated as XPath 1.0.
// A parser and its handles belong to one thread; release the handles before
// the parser that produced them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace wqim {

namespace platform {
class DomDocument;
class DomElement;
class DomNodeList;
} // namespace platform

class XMLParser;

// Shared handle to a node of a document, or to what a query selected;
// empty means "none".
template <typename Node>
class XMLRef {
public:
    XMLRef() = default;
    bool empty() const { return !node_; }
    explicit operator bool() const { return !empty(); }
    void reset() { node_.reset(); }

private:
    friend class XMLParser;
    explicit XMLRef(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    std::shared_ptr<Node> node_;
};

// One element.
using XMLElementRef = XMLRef<platform::DomElement>;
// The nodes a query selected, in document order.
using XMLNodeListRef = XMLRef<platform::DomNodeList>;

class XMLParser {
public:
    XMLParser() = default;
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // True when the text was parsed and is now the held document. On false
    // an earlier document stays in place.
    bool initWithXMLString(const std::u16string& text);

    // The document element; out-parameter written only on success.
    bool getRootNode(XMLElementRef& root);

    // True when the query selects at least one node.
    bool nodeExistsXPath(const std::u16string& query);

    // The first selected node if it is an element, else none.
    XMLElementRef getNodeForXPath(const std::u16string& query);

    // All selected nodes, or none when nothing matches. The count, when given,
    // is set to 0 on entry and to the number of nodes on success.
    XMLNodeListRef getNodeListForXPath(const std::u16string& query, int32_t* count = nullptr);

    // The text content (node and descendants) of the item at the index.
    bool getNodeTextFromList(const XMLNodeListRef& list, int32_t index, std::u16string& text);

    // Appends newNode, with its subtree, as the last child of node. newNode
    // may come from another parser's document; it is then taken (copied)
    // into this one.
    bool addChildToNode(const XMLElementRef& newNode, const XMLElementRef& node);

    // Creates an element with the name and the text as its content (empty
    // text: an empty element) as the last child of node.
    bool addChildToNode(const std::u16string& name, const std::u16string& text, const XMLElementRef& node,
                        XMLElementRef& newNode);
    bool addChildToNode(const std::u16string& name, const std::u16string& text, const XMLElementRef& node);

    // The markup of the whole document.
    bool getXMLString(std::u16string& text);

private:
    // False, with the operation's line, when there is no document yet.
    bool hasDocument(const char16_t* missingLine) const;
    bool appendNewChild(const std::u16string& name, const std::u16string& text, const XMLElementRef& node,
                        XMLElementRef* newNode);

    std::shared_ptr<platform::DomDocument> document;
    bool platformInitialised = false;
};

} // namespace wqim
