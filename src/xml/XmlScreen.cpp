/*
 * Decides from the text alone, without building a tree, whether a document may go to the XML
 * parser, and checks single names and values by the same character rules. screenDocument first
 * checks the characters of the whole text, then walks it once, choosing a skip function by what
 * stands at the index; that function moves the shared index past the construct or has the document
 * refused. Depth is counted along the way, and AttributeNames carries a tag's names from
 * skipStartTag to NamespaceScope. Names are kept as views into the text, which must therefore stay
 * unchanged during the scan.
 */
#include "xml/XmlScreen.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace wqim::xml {
namespace {

// Expects a whole code point. Surrogate values lie in none of the ranges, so a caller working on
// UTF-16 units has to deal with pairs before asking. NUL, U+FFFE and U+FFFF are refused too.
bool isAllowedCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isWhitespace(char16_t c) { return c == 0x20 || c == 0x9 || c == 0xA || c == 0xD; }

bool charactersAllowed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The end of the text is tested first, so the next unit is never read past it. A
            // proper pair needs no decoding, because it can only stand for U+10000 to U+10FFFF,
            // all of which are allowed.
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
    // The search may run beyond the end of an attribute value or a tag. That does no harm, since
    // the whole body has to match below: "&amp b;" gives the body "amp b" and is refused.
    const std::size_t semicolon = text.find(u';', i);
    if (semicolon == std::u16string_view::npos)
        return false;
    const std::u16string_view body = text.substr(i + 1, semicolon - i - 1);
    i = semicolon + 1;
    if (!body.empty() && body[0] == u'#') {
        // Only a small x marks hexadecimal. In "&#X41;" the X is taken as a decimal digit and
        // refused.
        const bool hex = body.size() > 1 && body[1] == u'x';
        const std::u16string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return false;
        char32_t value = 0;
        for (const char16_t d : digits) {
            const int v = digitValue(d, hex);
            if (v < 0)
                return false;
            // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65. The limit is tested after
            // each digit, so the value before a step is at most 0x10FFFF and the product cannot
            // overflow 32 bits, however many digits follow.
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
            if (value > 0x10FFFF)
                return false;
        }
        // Being in range is not enough: "&#0;" and "&#xD800;" name characters that could not stand
        // in the text directly either.
        return isAllowedCharacter(value);
    }
    // Any other entity would need a declaration in a document type, which screenDocument refuses.
    return body == u"amp" || body == u"lt" || body == u"gt" || body == u"quot" || body == u"apos";
}

bool skipPast(std::u16string_view text, std::size_t& i, std::u16string_view terminator) {
    const std::size_t at = text.find(terminator, i);
    if (at == std::u16string_view::npos)
        return false;
    i = at + terminator.size();
    return true;
}

bool startsWith(std::u16string_view text, std::size_t i, std::u16string_view prefix) {
    // compare cuts the range at the end of the text, so a prefix that no longer fits is simply
    // unequal. The index may equal the text's size but must not exceed it.
    return text.compare(i, prefix.size(), prefix) == 0;
}

bool isNameStart(char32_t c) {
    // The gaps count: the signs U+00D7 and U+00F7 stay out. Surrogate values are in no range,
    // which is how skipName stops at an unpaired one.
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

// Advances past a Name; false when none starts at i.
bool skipName(std::u16string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size()) {
        char32_t c = text[i];
        if (c < 0x80) {  // the common case, without the ranges below
            // Setting bit 0x20 folds capitals onto small letters, so 0x41 becomes 0x61; the
            // neighbours "@" and "[" become 0x60 and 0x7B and stay outside. This branch must agree
            // with isNameStart and isNameCharacter for ASCII.
            const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            if (!(letter || c == '_' || c == ':' || (i != start && ((c >= '0' && c <= '9') || c == '-' || c == '.'))))
                break;
            ++i;
            continue;
        }
        std::size_t width = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For the pair 0xD83D 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An
            // unpaired surrogate keeps its own value and a width of 1.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            width = 2;
        }
        if (!(i == start ? isNameStart(c) : isNameCharacter(c)))
            break;
        i += width;
    }
    // Success only means that a name starts here. What follows it is for the caller to check.
    return i != start;
}

// Advances past white space; true when there was some.
bool skipSpace(std::u16string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && isWhitespace(text[i]))
        ++i;
    return i != start;
}

// The attribute names of one start tag, to find a repeated one. A handful is
// compared pairwise without allocating; a tag with many is sorted, so that no
// tag costs quadratic time.
class AttributeNames {
public:
    void clear() {
        count_ = 0;
        spill_.clear();
    }
    void add(std::u16string_view name) {
        if (count_ < inline_.size())
            inline_[count_] = name;
        else {
            // The 17th name moves the first 16 over, and from then on the vector holds all of
            // them. The reading side switches at the same point, when the count exceeds 16.
            if (count_ == inline_.size())
                spill_.assign(inline_.begin(), inline_.end());
            spill_.push_back(name);
        }
        ++count_;
    }
    std::size_t size() const { return count_; }
    std::u16string_view operator[](std::size_t i) const { return count_ > inline_.size() ? spill_[i] : inline_[i]; }
    bool distinct() {
        if (count_ > inline_.size()) {
            // Sorting puts equal names next to each other but loses the order of the tag.
            // NamespaceScope reads the names afterwards, and its result does not depend on their
            // order.
            std::sort(spill_.begin(), spill_.end());
            return std::adjacent_find(spill_.begin(), spill_.end()) == spill_.end();
        }
        for (std::size_t a = 1; a < count_; ++a)
            for (std::size_t b = 0; b < a; ++b)
                if (inline_[a] == inline_[b])
                    return false;
        return true;
    }

private:
    std::array<std::u16string_view, 16> inline_{};
    std::size_t count_ = 0;
    std::vector<std::u16string_view> spill_;
};

// At the opening quote of an attribute value: advances past the closing one,
// checking references.
bool skipAttributeValue(std::u16string_view text, std::size_t& i) {
    const char16_t quote = text[i];
    if (quote != u'"' && quote != u'\'')
        return false;
    for (++i; i < text.size() && text[i] != quote;) {
        // A "<" may not stand in a value. The other kind of quote is ordinary text here, as only
        // the opening one ends the value.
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
    ++i;
    return true;
}

// The namespace prefixes declared by the open elements, to find a name whose
// prefix none of them declares. Documents without prefixes never fill it.
class NamespaceScope {
public:
    // A start tag's attributes at its element's depth: its declarations
    // hold for its own names too, wherever they stand in the tag.
    bool enter(std::u16string_view element, const AttributeNames& attributes, std::size_t depth) {
        for (std::size_t a = 0; a < attributes.size(); ++a)
            if (isDeclaration(attributes[a])) {
                // Counted, not just marked, because a nested element may declare the same prefix
                // again. With two open declarations the count is 2, and leaving the inner element
                // brings it to 1, so the prefix stays bound.
                ++bindings_[attributes[a].substr(kDeclaration.size())];
                declared_.push_back({depth, attributes[a].substr(kDeclaration.size())});
            }
        // A refusal leaves the bindings just added in place; the whole scan ends with it, so
        // nothing has to be undone.
        if (!bound(element))
            return false;
        for (std::size_t a = 0; a < attributes.size(); ++a)
            if (!isDeclaration(attributes[a]) && !bound(attributes[a]))
                return false;
        return true;
    }
    // Ends the declarations of the elements deeper than depth.
    void leave(std::size_t depth) {
        // Deeper elements are entered later and left earlier, so depths never decrease along the
        // list and looking at its end is enough.
        while (!declared_.empty() && declared_.back().first > depth) {
            const auto binding = bindings_.find(declared_.back().second);
            // The entry has to disappear at 0, because bound asks only whether the prefix is
            // present, not for its count.
            if (--binding->second == 0)
                bindings_.erase(binding);
            declared_.pop_back();
        }
    }

private:
    static constexpr std::u16string_view kDeclaration = u"xmlns:";

    static bool isDeclaration(std::u16string_view name) { return name.substr(0, kDeclaration.size()) == kDeclaration; }

    // "xml" is bound in every document without a declaration.
    bool bound(std::u16string_view name) const {
        // A name without a colon needs no declaration. That covers a plain "xmlns" attribute as
        // well, which does not match the "xmlns:" form.
        const std::size_t colon = name.find(u':');
        if (colon == std::u16string_view::npos)
            return true;
        const std::u16string_view prefix = name.substr(0, colon);
        return prefix == u"xml" || bindings_.count(prefix) != 0;
    }

    // How many open elements declare each prefix; a map, so that no choice
    // of prefixes makes a lookup slow.
    std::map<std::u16string_view, std::size_t> bindings_;
    std::vector<std::pair<std::size_t, std::u16string_view>> declared_;
};

// At "<" of a start tag: advances past its ">". The tag must be a name,
// attributes with distinct names and quoted values, and "/>" or ">".
bool skipStartTag(std::u16string_view text, std::size_t& i, std::u16string_view& element, bool& selfClosing,
                  AttributeNames& names) {
    ++i;
    const std::size_t elementStart = i;
    if (!skipName(text, i))
        return false;
    element = text.substr(elementStart, i - elementStart);
    names.clear();
    for (;;) {
        // White space is required before an attribute but not before the end of the tag: "<a/>"
        // passes, while a second attribute directly after a closing quote is refused.
        const bool spaced = skipSpace(text, i);
        if (i == text.size())
            return false;
        if (text[i] == u'>' || startsWith(text, i, u"/>")) {
            selfClosing = text[i] == u'/';
            i += selfClosing ? 2 : 1;
            return names.distinct();
        }
        const std::size_t nameStart = i;
        if (!spaced || !skipName(text, i))
            return false;
        names.add(text.substr(nameStart, i - nameStart));
        skipSpace(text, i);
        if (i == text.size() || text[i] != u'=')
            return false;
        ++i;
        skipSpace(text, i);
        // The size test comes first because skipAttributeValue reads its opening quote without
        // checking.
        if (i == text.size() || !skipAttributeValue(text, i))
            return false;
    }
}

// At "</": advances past the end tag's ">".
bool skipEndTag(std::u16string_view text, std::size_t& i) {
    i += 2;
    if (!skipName(text, i))
        return false;
    skipSpace(text, i);
    if (i == text.size() || text[i] != u'>')
        return false;
    ++i;
    return true;
}

// After a pseudo-attribute's name in the XML declaration: advances past
// its value and gives it.
bool pseudoAttributeValue(std::u16string_view text, std::size_t& i, std::u16string_view& value) {
    skipSpace(text, i);
    if (i == text.size() || text[i] != u'=')
        return false;
    ++i;
    skipSpace(text, i);
    if (i == text.size() || (text[i] != u'"' && text[i] != u'\''))
        return false;
    // The value ends at the same kind of quote that opened it. Its content is not examined here;
    // skipDeclaration holds it to a narrow form for each name.
    const std::size_t close = text.find(text[i], i + 1);
    if (close == std::u16string_view::npos)
        return false;
    value = text.substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
}

bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isVersionNumber(std::u16string_view v) {
    // "1.0" and "1.10" pass; "1." is too short, and "2.0" has the wrong first digit.
    if (v.size() < 3 || v[0] != u'1' || v[1] != u'.')
        return false;
    return std::all_of(v.begin() + 2, v.end(), isAsciiDigit);
}

bool isEncodingName(std::u16string_view v) {
    if (v.empty() || !isAsciiLetter(v[0]))
        return false;
    return std::all_of(v.begin() + 1, v.end(), [](char16_t c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == u'.' || c == u'_' || c == u'-';
    });
}

// After "<?xml" of the XML declaration: advances past its "?>". A version,
// then an optional encoding and standalone, in this order.
bool skipDeclaration(std::u16string_view text, std::size_t& i) {
    std::u16string_view value;
    if (!skipSpace(text, i) || !startsWith(text, i, u"version"))
        return false;
    i += 7;
    if (!pseudoAttributeValue(text, i, value) || !isVersionNumber(value))
        return false;
    // Remembers whether white space came before the next part, since an optional part may only
    // follow after some. A part out of order or without that space is left standing and fails the
    // "?>" test at the end.
    bool spaced = skipSpace(text, i);
    if (spaced && startsWith(text, i, u"encoding")) {
        i += 8;
        if (!pseudoAttributeValue(text, i, value) || !isEncodingName(value))
            return false;
        spaced = skipSpace(text, i);
    }
    if (spaced && startsWith(text, i, u"standalone")) {
        i += 10;
        if (!pseudoAttributeValue(text, i, value) || (value != u"yes" && value != u"no"))
            return false;
        skipSpace(text, i);
    }
    if (!startsWith(text, i, u"?>"))
        return false;
    i += 2;
    return true;
}

// At "<?": advances past the processing instruction or, where the text may
// have one, the XML declaration. A target spelled "xml" in any case is
// reserved for the declaration.
bool skipProcessingInstruction(std::u16string_view text, std::size_t& i, bool declarationAllowed) {
    i += 2;
    const std::size_t targetStart = i;
    if (!skipName(text, i))
        return false;
    const std::u16string_view target = text.substr(targetStart, i - targetStart);
    // Only the whole target counts, so "xml-stylesheet" is an ordinary instruction. "XML" is
    // refused everywhere, and "xml" anywhere but at the start of the document.
    if (target.size() == 3 && (target[0] | 0x20) == u'x' && (target[1] | 0x20) == u'm' && (target[2] | 0x20) == u'l')
        return declarationAllowed && target == u"xml" && skipDeclaration(text, i);
    if (startsWith(text, i, u"?>")) {
        i += 2;
        return true;
    }
    // Data must be set off from the target by white space; an instruction without data has already
    // returned above.
    return skipSpace(text, i) && skipPast(text, i, u"?>");
}

// At "<!--": advances past the comment, which holds no "--".
bool skipComment(std::u16string_view text, std::size_t& i) {
    // The search starts after the opening dashes, so these cannot serve as the closing ones. The
    // first "--" found has to be the end: "<!-- a -- b -->" is refused, and so is a comment ending
    // in "--->".
    const std::size_t dashes = text.find(u"--", i + 4);
    if (dashes == std::u16string_view::npos || dashes + 2 == text.size() || text[dashes + 2] != u'>')
        return false;
    i = dashes + 3;
    return true;
}

} // namespace

bool isXmlText(const std::u16string& text) { return charactersAllowed(text); }

std::u16string withPairedSurrogates(const std::u16string& text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        // A pair is stepped over as a whole, and any other surrogate is replaced unit for unit, so
        // the length stays the same. In 0xD800 0xD83D 0xDE00 only the first unit becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            out[i] = 0xFFFD;
    }
    return out;
}

bool isXmlName(const std::u16string& name) {
    std::size_t i = 0;
    // The name must reach the end of the text: "a b" stops at index 1 of 3 and is refused, and an
    // empty name fails in skipName.
    return skipName(name, i) && i == name.size();
}

bool screenDocument(const std::u16string& document) {
    const std::u16string_view text(document);
    // Done for the whole text up front, because the skipping of comments, CDATA sections and
    // instructions does not look at the characters inside.
    if (!charactersAllowed(text))
        return false;
    std::size_t depth = 0;
    bool rootSeen = false;
    // A leading byte order mark is stepped over, and an XML declaration may stand right after it.
    // Elsewhere outside the root element the mark counts as text and is refused.
    const std::size_t documentStart = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
    std::size_t i = documentStart;
    AttributeNames names;
    NamespaceScope scope;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'<') {
            if (startsWith(text, i, u"<?")) {
                if (!skipProcessingInstruction(text, i, i == documentStart))
                    return false;
            } else if (startsWith(text, i, u"<!--")) {
                if (!skipComment(text, i))
                    return false;
            } else if (startsWith(text, i, u"<![CDATA[")) {
                // A CDATA section belongs inside an element. Its opening holds no "]", so
                // searching from its start cannot find the terminator too early.
                if (depth == 0 || !skipPast(text, i, u"]]>"))
                    return false;
            } else if (startsWith(text, i, u"<!")) {
                return false;  // a document type or another declaration
            } else if (startsWith(text, i, u"</")) {
                // The depth test protects the decrement below from wrapping around at 0.
                if (depth == 0 || !skipEndTag(text, i))
                    return false;
                scope.leave(--depth);
            } else {
                if (depth == 0 && rootSeen)
                    return false;
                std::u16string_view element;
                bool selfClosing = false;
                // The element is checked at the depth it will have, so its declarations are
                // recorded one level below its parent's and end with it.
                if (!skipStartTag(text, i, element, selfClosing, names) || !scope.enter(element, names, depth + 1))
                    return false;
                rootSeen = true;
                // An empty element never raises the depth; leaving to the current depth drops just
                // the declarations it made itself.
                if (selfClosing)
                    scope.leave(depth);
                else if (++depth > kMaxElementDepth)
                    return false;
            }
        } else if (c == u'&') {
            if (depth == 0 || !skipReference(text, i))
                return false;
        } else {
            // Outside the root element only white space may stand, and inside it a literal "]]>"
            // is refused in plain text.
            if ((depth == 0 && !isWhitespace(c)) || (c == u']' && startsWith(text, i, u"]]>")))
                return false;
            ++i;
        }
    }
    // Refuses a text without any element, the empty text included, and one that ends with elements
    // still open. For "<a><b/></a>" the depth goes from 1, unchanged by b, back to 0, and the
    // document passes.
    return rootSeen && depth == 0;
}

} // namespace wqim::xml
