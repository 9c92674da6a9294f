// The XML DOM component behind XMLParser: one implementation per platform.
//
// Operations report a failure code of the component by throwing DomFailure;
// XMLParser catches it (and anything else) and turns it into its result, so
// nothing of this interface is seen outside the parser.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace wqim::platform {

// A failure code reported by the component (a 32-bit result code).
struct DomFailure {
    uint32_t code;
};

// Result codes the portable implementation reports like the platform's
// component would.
constexpr uint32_t kDomUnspecifiedFailure = 0x80004005u;
constexpr uint32_t kDomInvalidArgument = 0x80070057u;

class DomElement {
public:
    virtual ~DomElement() = default;
};

class DomNodeList {
public:
    virtual ~DomNodeList() = default;
    virtual int32_t length() = 0;
    // The item at the index if it is an element; null for another node kind.
    // Throws DomFailure outside the list.
    virtual std::shared_ptr<DomElement> elementAt(int32_t index) = 0;
    // The text of the item and all its descendants. False outside the list
    // or when the text cannot be read.
    virtual bool textAt(int32_t index, std::u16string& text) = 0;
};

class DomDocument {
public:
    virtual ~DomDocument() = default;
    // Synchronous loading; external DTDs and entities are never fetched.
    virtual void prepare() = 0;
    // False when the text was not loaded (not well-formed, for instance).
    virtual bool load(const std::u16string& text) = 0;
    virtual std::shared_ptr<DomNodeList> selectNodes(const std::u16string& query) = 0;
    // Null when the component has no document element to give.
    virtual std::shared_ptr<DomElement> documentElement() = 0;
    // A new element without namespace, not yet in the tree.
    virtual std::shared_ptr<DomElement> createElement(const std::u16string& name) = 0;
    virtual void setText(DomElement& element, const std::u16string& text) = 0;
    // The child becomes the parent's last child; a child from another
    // document is taken into this one.
    virtual void appendChild(DomElement& parent, DomElement& child) = 0;
    // False when the component reports a failure code.
    virtual bool serialise(std::u16string& text) = 0;
};

// A new, empty document, or null (the thread's last error tells why).
std::shared_ptr<DomDocument> createDomDocument();

// Initialises the component runtime on the calling thread (single-threaded
// apartment). True also when the thread was already initialised.
bool initialiseComponentRuntime();
void uninitialiseComponentRuntime();

} // namespace wqim::platform
