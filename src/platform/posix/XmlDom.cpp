// The DOM component on POSIX: pugixml. Queries are XPath 1.0. The texts are
// screened before they get here (no document type declarations, no unknown
// entity references, bounded depth); pugixml itself never reads anything but
// the buffer it is given.
#include "platform/XmlDom.h"
#include "platform/FaultInjection.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/Unicode.h"

namespace wqim::platform {
namespace {

constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

using Tree = std::shared_ptr<pugi::xml_document>;

// An element of a tree, or one created and not yet appended: pugixml has no
// detached nodes, so a new element is kept as its name and text until it is
// appended.
class PugiElement final : public DomElement {
public:
    PugiElement(Tree tree, pugi::xml_node node) : tree(std::move(tree)), node(node) {}
    explicit PugiElement(std::string name) : name(std::move(name)) {}

    bool pending() const { return !node; }

    Tree tree;
    pugi::xml_node node;
    std::string name;
    std::string text;
};

PugiElement& pugiElement(DomElement& element) {
    auto* pugi = dynamic_cast<PugiElement*>(&element);
    if (!pugi)
        throw DomFailure{kDomInvalidArgument};
    return *pugi;
}

// Text of a node and all its descendants, in document order, without
// recursion (documents may nest deeply).
std::string textContent(const pugi::xpath_node& item) {
    if (item.attribute())
        return item.attribute().value();
    const pugi::xml_node start = item.node();
    if (start.type() != pugi::node_element && start.type() != pugi::node_document)
        return start.value();
    std::string text;
    pugi::xml_node current = start.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata)
            text += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != start && !current.next_sibling())
            current = current.parent();
        if (current == start)
            break;
        current = current.next_sibling();
    }
    return text;
}

class PugiNodeList final : public DomNodeList {
public:
    PugiNodeList(Tree tree, pugi::xpath_node_set nodes) : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

    int32_t length() override { return static_cast<int32_t>(nodes_.size()); }

    std::shared_ptr<DomElement> elementAt(int32_t index) override {
        if (!contains(index))
            return nullptr;
        const pugi::xpath_node& item = nodes_[static_cast<std::size_t>(index)];
        if (item.attribute() || item.node().type() != pugi::node_element)
            return nullptr;
        return std::make_shared<PugiElement>(tree_, item.node());
    }

    bool textAt(int32_t index, std::u16string& text) override {
        if (!contains(index))
            return false;
        text = unicode::utf8ToUtf16(textContent(nodes_[static_cast<std::size_t>(index)]));
        return true;
    }

private:
    bool contains(int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < nodes_.size(); }

    Tree tree_;
    pugi::xpath_node_set nodes_;
};

// pugixml writes a carriage return in text as it is, and a reader takes a
// raw one for a line end; as a reference it stays a carriage return.
// Attribute values already come out with CR, tab and LF as references, and
// no tag holds a raw one. Comments, sections and processing instructions
// cannot hold references and are copied as they are.
void referenceCarriageReturnsInText(std::string& markup) {
    if (markup.find('\r') == std::string::npos)
        return;
    static const std::pair<std::string_view, std::string_view> kVerbatim[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    std::string out;
    out.reserve(markup.size() + 64);
    std::size_t i = 0;
    while (i < markup.size()) {
        const std::size_t special = std::min(markup.find_first_of("\r<", i), markup.size());
        out.append(markup, i, special - i);
        i = special;
        if (i == markup.size())
            break;
        if (markup[i] == '\r') {
            out += "&#13;";
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        for (const auto& [open, close] : kVerbatim)
            if (markup.compare(i, open.size(), open) == 0) {
                const std::size_t at = markup.find(close, i + open.size());
                end = at == std::string::npos ? markup.size() : at + close.size();
                break;
            }
        out.append(markup, i, end - i);
        i = end;
    }
    markup = std::move(out);
}

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

class PugiDocument final : public DomDocument {
public:
    PugiDocument() : tree_(std::make_shared<pugi::xml_document>()) {}

    void prepare() override {}

    bool load(const std::u16string& text) override {
        const std::string utf8 = unicode::utf16ToUtf8(text);
        const pugi::xml_parse_result result =
            tree_->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
        return result && tree_->document_element();
    }

    std::shared_ptr<DomNodeList> selectNodes(const std::u16string& query) override {
        try {
            const pugi::xpath_query compiled(unicode::utf16ToUtf8(query).c_str());
            pugi::xpath_node_set nodes = compiled.evaluate_node_set(*tree_);
            nodes.sort();
            return std::make_shared<PugiNodeList>(tree_, std::move(nodes));
        } catch (const pugi::xpath_exception&) {
            throw DomFailure{kDomUnspecifiedFailure};
        }
    }

    std::shared_ptr<DomElement> documentElement() override {
        const pugi::xml_node root = tree_->document_element();
        if (!root)
            return nullptr;
        return std::make_shared<PugiElement>(tree_, root);
    }

    std::shared_ptr<DomElement> createElement(const std::u16string& name) override {
        return std::make_shared<PugiElement>(unicode::utf16ToUtf8(name));
    }

    void setText(DomElement& element, const std::u16string& text) override {
        PugiElement& target = pugiElement(element);
        if (target.pending()) {
            target.text = unicode::utf16ToUtf8(text);
            return;
        }
        while (target.node.first_child())
            target.node.remove_child(target.node.first_child());
        if (!text.empty())
            target.node.append_child(pugi::node_pcdata).set_value(unicode::utf16ToUtf8(text).c_str());
    }

    void appendChild(DomElement& parentElement, DomElement& childElement) override {
        PugiElement& parent = pugiElement(parentElement);
        PugiElement& child = pugiElement(childElement);
        if (parent.pending())
            throw DomFailure{kDomUnspecifiedFailure};
        pugi::xml_node appended;
        if (child.pending()) {
            appended = parent.node.append_child(child.name.c_str());
            if (appended && !child.text.empty())
                appended.append_child(pugi::node_pcdata).set_value(child.text.c_str());
        } else if (child.tree == parent.tree) {
            appended = parent.node.append_move(child.node);  // refuses an ancestor of the parent
        } else {
            appended = parent.node.append_copy(child.node);
        }
        if (!appended)
            throw DomFailure{kDomUnspecifiedFailure};
        // The handle now names the element in this document.
        child.tree = parent.tree;
        child.node = appended;
        child.name.clear();
        child.text.clear();
    }

    bool serialise(std::u16string& text) override {
        StringWriter writer;
        tree_->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        referenceCarriageReturnsInText(writer.text);
        text = unicode::utf8ToUtf16(writer.text);
        return true;
    }

private:
    Tree tree_;
};

} // namespace

std::shared_ptr<DomDocument> createDomDocument() {
    if (faultDue(FaultCall::kComponentCreate))
        return nullptr;
    try {
        return std::make_shared<PugiDocument>();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
}

bool initialiseComponentRuntime() { return true; }
void uninitialiseComponentRuntime() {}

} // namespace wqim::platform
