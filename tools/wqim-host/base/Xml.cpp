#include "Xml.h"

#include <cstdlib>
#include <cstring>

#include "Text.h"

namespace wqimhost {
namespace {

constexpr int kMaxDepth = 256;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar(char c) {
    return c != 0 && !isSpace(c) && !std::strchr("<>/=!?\"'&", c);
}

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool document(XmlElement& root) {
        if (!misc())
            return false;
        if (!at("<") || !element(root, 0))
            return false;
        return misc() && pos_ == text_.size();
    }

private:
    bool at(const char* literal) const { return text_.compare(pos_, std::strlen(literal), literal) == 0; }

    bool skipPast(const char* literal) {
        const std::size_t end = text_.find(literal, pos_);
        if (end == std::string::npos)
            return false;
        pos_ = end + std::strlen(literal);
        return true;
    }

    // White space, comments and processing instructions around the element.
    bool misc() {
        for (;;) {
            while (pos_ < text_.size() && isSpace(text_[pos_]))
                ++pos_;
            if (at("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (at("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (at("<!")) {
                return false;  // a document type declaration: not ours to read
            } else {
                return true;
            }
        }
    }

    std::string name() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // An entity or character reference after '&'; an unknown one is kept.
    void reference(std::string& out) {
        const std::size_t end = text_.find(';', pos_);
        if (end == std::string::npos || end - pos_ > 12) {
            out += '&';
            return;
        }
        const std::string entity = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "amp") out += '&';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string digits = entity.substr(hex ? 2 : 1);
            char* stop = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (!digits.empty() && stop && *stop == 0 && code > 0 && code <= 0x10FFFF)
                appendUtf8(out, static_cast<uint32_t>(code));
            else
                out += "&" + entity + ";";
        } else {
            out += "&" + entity + ";";
        }
    }

    bool element(XmlElement& node, int depth) {
        if (depth >= kMaxDepth)
            return false;
        ++pos_;  // '<'
        node.name = name();
        if (node.name.empty())
            return false;
        // Attributes are read past, quotes respected.
        while (pos_ < text_.size() && text_[pos_] != '>' && !at("/>")) {
            const char c = text_[pos_++];
            if (c == '"' || c == '\'') {
                const std::size_t end = text_.find(c, pos_);
                if (end == std::string::npos)
                    return false;
                pos_ = end + 1;
            } else if (c == '<') {
                return false;
            }
        }
        if (pos_ >= text_.size())
            return false;
        if (at("/>")) {
            pos_ += 2;
            return true;
        }
        ++pos_;  // '>'
        std::string text;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '&') {
                ++pos_;
                reference(text);
            } else if (c != '<') {
                text += c;
                ++pos_;
            } else if (at("</")) {
                pos_ += 2;
                if (name() != node.name)
                    return false;
                while (pos_ < text_.size() && isSpace(text_[pos_]))
                    ++pos_;
                if (!at(">"))
                    return false;
                ++pos_;
                node.text = trimmed(text);
                return true;
            } else if (at("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (at("<![CDATA[")) {
                pos_ += 9;
                const std::size_t end = text_.find("]]>", pos_);
                if (end == std::string::npos)
                    return false;
                text += text_.substr(pos_, end - pos_);
                pos_ = end + 3;
            } else if (at("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (at("<!")) {
                return false;
            } else {
                node.children.emplace_back();
                if (!element(node.children.back(), depth + 1))
                    return false;
            }
        }
        return false;  // the text ends inside the element
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

} // namespace

const XmlElement* XmlElement::child(const std::string& childName) const {
    for (const XmlElement& element : children)
        if (element.name == childName)
            return &element;
    return nullptr;
}

void XmlElement::findAll(const std::string& wanted, std::vector<const XmlElement*>& found) const {
    for (const XmlElement& element : children) {
        if (element.name == wanted)
            found.push_back(&element);
        element.findAll(wanted, found);
    }
}

std::string XmlElement::textOf(const std::string& wanted) const {
    std::vector<const XmlElement*> found;
    findAll(wanted, found);
    return found.empty() ? std::string() : found.front()->text;
}

bool parseXml(const std::string& utf8, XmlElement& root) {
    root = XmlElement();
    return Reader(utf8).document(root);
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace wqimhost
