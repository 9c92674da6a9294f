#include "xml/XmlScreen.h"

#include <string_view>

namespace wqim::xml {
namespace {

bool isAllowedCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isWhitespace(char16_t c) { return c == 0x20 || c == 0x9 || c == 0xA || c == 0xD; }

bool charactersAllowed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (!isAllowedCharacter(c)) {
            return false;  // also an unpaired low surrogate
        }
    }
    return true;
}

int digitValue(char16_t c, bool hex) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// At "&": advances past the reference; false for one the parser must not see.
bool skipReference(std::u16string_view text, std::size_t& i) {
    const std::size_t semicolon = text.find(u';', i);
    if (semicolon == std::u16string_view::npos)
        return false;
    const std::u16string_view body = text.substr(i + 1, semicolon - i - 1);
    i = semicolon + 1;
    if (!body.empty() && body[0] == u'#') {
        const bool hex = body.size() > 1 && body[1] == u'x';
        const std::u16string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return false;
        char32_t value = 0;
        for (const char16_t d : digits) {
            const int v = digitValue(d, hex);
            if (v < 0)
                return false;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
            if (value > 0x10FFFF)
                return false;
        }
        return isAllowedCharacter(value);
    }
    return body == u"amp" || body == u"lt" || body == u"gt" || body == u"quot" || body == u"apos";
}

bool skipPast(std::u16string_view text, std::size_t& i, std::u16string_view terminator) {
    const std::size_t at = text.find(terminator, i);
    if (at == std::u16string_view::npos)
        return false;
    i = at + terminator.size();
    return true;
}

// At "<" of a start tag: advances past its ">", checking attribute values.
bool skipStartTag(std::u16string_view text, std::size_t& i, bool& selfClosing) {
    char16_t previous = 0;
    for (++i; i < text.size();) {
        const char16_t c = text[i];
        if (c == u'>') {
            selfClosing = previous == u'/';
            ++i;
            return true;
        }
        if (c == u'<')
            return false;
        if (c == u'"' || c == u'\'') {
            for (++i; i < text.size() && text[i] != c;) {
                if (text[i] == u'<')
                    return false;
                if (text[i] == u'&') {
                    if (!skipReference(text, i))
                        return false;
                } else {
                    ++i;
                }
            }
            if (i == text.size())
                return false;
        }
        previous = text[i];
        ++i;
    }
    return false;
}

bool startsWith(std::u16string_view text, std::size_t i, std::u16string_view prefix) {
    return text.compare(i, prefix.size(), prefix) == 0;
}

bool isNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCharacter(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

bool isXmlText(const std::u16string& text) { return charactersAllowed(text); }

std::u16string withPairedSurrogates(const std::u16string& text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            out[i] = 0xFFFD;
    }
    return out;
}

bool isXmlName(const std::u16string& name) {
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool first = i == 0;
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        if (!(first ? isNameStart(c) : isNameCharacter(c)))
            return false;
    }
    return true;
}

bool screenDocument(const std::u16string& document) {
    const std::u16string_view text(document);
    if (!charactersAllowed(text))
        return false;
    std::size_t depth = 0;
    bool rootSeen = false;
    std::size_t i = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'<') {
            if (startsWith(text, i, u"<?")) {
                if (!skipPast(text, i, u"?>"))
                    return false;
            } else if (startsWith(text, i, u"<!--")) {
                if (!skipPast(text, i, u"-->"))
                    return false;
            } else if (startsWith(text, i, u"<![CDATA[")) {
                if (depth == 0 || !skipPast(text, i, u"]]>"))
                    return false;
            } else if (startsWith(text, i, u"<!")) {
                return false;  // a document type or another declaration
            } else if (startsWith(text, i, u"</")) {
                if (depth == 0 || !skipPast(text, i, u">"))
                    return false;
                --depth;
            } else {
                if (depth == 0 && rootSeen)
                    return false;
                bool selfClosing = false;
                if (!skipStartTag(text, i, selfClosing))
                    return false;
                rootSeen = true;
                if (!selfClosing && ++depth > kMaxElementDepth)
                    return false;
            }
        } else if (c == u'&') {
            if (depth == 0 || !skipReference(text, i))
                return false;
        } else {
            if (depth == 0 && !isWhitespace(c))
                return false;
            ++i;
        }
    }
    return rootSeen && depth == 0;
}

} // namespace wqim::xml
