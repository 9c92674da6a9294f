// The DOM component on Windows: "MSXML2.DOMDocument.3.0" through COM.
#include "platform/XmlDom.h"
#include "platform/FaultInjection.h"

#include <windows.h>
#include <msxml2.h>
#include <ole2.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {
namespace {

// The old headers declare this interface id without defining it.
const IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Owns one COM reference and releases it at the end of its scope. It cannot be copied and does not
// call AddRef, so it must be given only references that the caller is meant to release.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }
    void reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // For calls that return an owned reference through a pointer. The old reference is released
    // first, because the call overwrites the pointer and it would leak.
    T** out() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Owns one BSTR. The length travels with the string, so zeros inside the text survive in both
// directions, which a terminated copy would cut off.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::u16string& text)
        : b_(SysAllocStringLen(wide(text), static_cast<UINT>(text.size()))) {
        // SysAllocStringLen returns a valid pointer even for empty text, so null here means that
        // memory ran out.
        if (!b_)
            throw DomFailure{static_cast<uint32_t>(E_OUTOFMEMORY)};
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }
    BSTR* out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    std::u16string text() const {
        // A null BSTR is a legal way for a component to return empty text.
        return b_ ? std::u16string(reinterpret_cast<const char16_t*>(b_), SysStringLen(b_)) : std::u16string();
    }

private:
    BSTR b_ = nullptr;
};

// Throws only for failure codes. S_FALSE passes, and with it a call may hand back a null pointer,
// so callers that need an object test for that as well.
void check(HRESULT result) {
    if (FAILED(result))
        throw DomFailure{static_cast<uint32_t>(result)};
}

VARIANT booleanVariant(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a C++ bool cannot be stored directly.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

class MsxmlElement final : public DomElement {
public:
    ComPtr<IXMLDOMElement> element;
};

// Refuses an element that was not made by this implementation or that holds nothing. The returned
// pointer is borrowed and is valid only as long as the element lives.
IXMLDOMElement* comElement(DomElement& element) {
    auto* msxml = dynamic_cast<MsxmlElement*>(&element);
    if (!msxml || !msxml->element)
        throw DomFailure{static_cast<uint32_t>(E_INVALIDARG)};
    return msxml->element.get();
}

// Gives null for a missing node and for a node that is not an element, such as an attribute.
// QueryInterface adds a reference of its own, so the caller's node can be released afterwards.
std::shared_ptr<DomElement> asElement(IXMLDOMNode* node) {
    auto element = std::make_shared<MsxmlElement>();
    if (!node || FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element->element.out()))))
        return nullptr;
    return element;
}

class MsxmlNodeList final : public DomNodeList {
public:
    ComPtr<IXMLDOMNodeList> list;

    int32_t length() override {
        long count = 0;
        check(list->get_length(&count));
        return static_cast<int32_t>(count);
    }

    // An index past the end yields S_FALSE and no node, so the result is null; only a failing call
    // throws.
    std::shared_ptr<DomElement> elementAt(int32_t index) override {
        ComPtr<IXMLDOMNode> node;
        check(list->get_item(index, node.out()));
        return asElement(node.get());
    }

    // Works for attributes and text nodes too, since it needs no element. Unlike elementAt it does
    // not throw when the call fails but returns false.
    bool textAt(int32_t index, std::u16string& text) override {
        ComPtr<IXMLDOMNode> node;
        if (FAILED(list->get_item(index, node.out())) || !node)
            return false;
        Bstr value;
        if (FAILED(node->get_text(value.out())))
            return false;
        text = value.text();
        return true;
    }
};

class MsxmlDocument final : public DomDocument {
public:
    ComPtr<IXMLDOMDocument2> document;

    // Must run before load and selectNodes, because these settings govern how they parse and
    // query. Loading is made synchronous so that the document is complete when loadXML returns.
    void prepare() override {
        check(document->put_async(VARIANT_FALSE));
        // Nothing outside the text is ever fetched.
        check(document->put_resolveExternals(VARIANT_FALSE));
        check(document->put_validateOnParse(VARIANT_FALSE));
        // XPath 1.0, as on every other platform; the component's older
        // pattern language is also where some of its versions fault on an
        // invalid query instead of reporting it.
        setProperty(L"SelectionLanguage", L"XPath");
        // Not every version of the component knows these; the refusal of
        // document type declarations before loading does not rely on them.
        setOptionalProperty(L"ProhibitDTD", true);
        setOptionalProperty(L"AllowDocumentFunction", false);
        setOptionalProperty(L"AllowXsltScript", false);
    }

    // Markup that is not well formed gives false; a call that fails outright throws.
    bool load(const std::u16string& text) override {
        const Bstr markup(text);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        check(document->loadXML(markup.get(), &loaded));
        return loaded == VARIANT_TRUE;
    }

    std::shared_ptr<DomNodeList> selectNodes(const std::u16string& query) override {
        const Bstr pattern(query);
        auto list = std::make_shared<MsxmlNodeList>();
        check(document->selectNodes(pattern.get(), list->list.out()));
        // A query without matches gives an empty list, so a null list is an error even with a
        // success code.
        if (!list->list)
            throw DomFailure{static_cast<uint32_t>(E_FAIL)};
        return list;
    }

    std::shared_ptr<DomElement> documentElement() override {
        auto element = std::make_shared<MsxmlElement>();
        if (FAILED(document->get_documentElement(element->element.out())) || !element->element)
            return nullptr;
        return element;
    }

    // The new element belongs to this document but is not in its tree until appendChild puts it
    // there.
    std::shared_ptr<DomElement> createElement(const std::u16string& name) override {
        VARIANT type;
        VariantInit(&type);
        type.vt = VT_I4;
        type.lVal = NODE_ELEMENT;
        const Bstr elementName(name);
        const Bstr noNamespace(std::u16string{});
        ComPtr<IXMLDOMNode> node;
        check(document->createNode(type, elementName.get(), noNamespace.get(), node.out()));
        auto element = asElement(node.get());
        if (!element)
            throw DomFailure{static_cast<uint32_t>(E_NOINTERFACE)};
        return element;
    }

    void setText(DomElement& element, const std::u16string& text) override {
        // The text content of an element without a data type, stored as it
        // is: some versions of the component read markup into a typed value.
        const Bstr value(text);
        // put_text replaces whatever the element contained. Characters such as < are kept as text
        // and escaped when the document is serialised.
        check(comElement(element)->put_text(value.get()));
    }

    // The component returns the appended node with a reference of its own; receiving it in a
    // ComPtr releases it.
    void appendChild(DomElement& parent, DomElement& child) override {
        ComPtr<IXMLDOMNode> appended;
        check(comElement(parent)->appendChild(comElement(child), appended.out()));
    }

    bool serialise(std::u16string& text) override {
        Bstr markup;
        if (FAILED(document->get_xml(markup.out())))
            return false;
        text = markup.text();
        return true;
    }

private:
    void setProperty(const wchar_t* name, const wchar_t* value) {
        const Bstr property(fromWide(name));
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocString(value);
        if (!text.bstrVal)
            throw DomFailure{static_cast<uint32_t>(E_OUTOFMEMORY)};
        const HRESULT result = document->setProperty(property.get(), text);
        // The string is freed before the result is checked, because check may throw and the
        // variant has no destructor.
        VariantClear(&text);
        check(result);
    }

    // Does its best and reports nothing. The string is allocated by hand because Bstr throws when
    // memory runs out, and a Boolean variant needs no clearing.
    void setOptionalProperty(const wchar_t* name, bool value) {
        BSTR property = SysAllocString(name);
        if (!property)
            return;
        document->setProperty(property, booleanVariant(value));
        SysFreeString(property);
    }
};

} // namespace

// Returns null when any step fails. The calling thread must have initialised COM through
// initialiseComponentRuntime, and the caller must run prepare before using the document.
std::shared_ptr<DomDocument> createDomDocument() {
    if (faultDue(FaultCall::kComponentCreate))
        return nullptr;
    CLSID classId;
    if (FAILED(CLSIDFromProgID(L"MSXML2.DOMDocument.3.0", &classId)))
        return nullptr;
    ComPtr<IUnknown> unknown;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(unknown.out()))) ||
        !unknown)
        return nullptr;
    // Brings the object into its running state before the document interface is requested, which
    // is why it is first created as a plain IUnknown.
    if (FAILED(OleRun(unknown.get())))
        return nullptr;
    auto document = std::make_shared<MsxmlDocument>();
    if (FAILED(unknown->QueryInterface(kIidXmlDomDocument2, reinterpret_cast<void**>(document->document.out()))) ||
        !document->document)
        return nullptr;
    return document;
}

// S_FALSE, meaning that COM was already initialised on this thread, counts as success. Each
// success needs one uninitialiseComponentRuntime on the same thread, and a failure needs none.
bool initialiseComponentRuntime() { return SUCCEEDED(CoInitialize(nullptr)); }

// Documents, lists and elements must be gone by the last such call, since their destructors still
// call into COM.
void uninitialiseComponentRuntime() { CoUninitialize(); }

} // namespace wqim::platform
