/*
 * Brings markup to one comparable form in a single pass. Text runs are copied or dropped,
 * constructEnd cuts out each piece of markup whole, and an end tag that directly follows its start
 * tag is folded into it. This is a scanner and not a parser: nesting is not checked, and no input
 * is rejected.
 */
#include "XmlText.h"

namespace wqim::test {
namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The end of the markup construct that starts at i: a comment, a section,
// a processing instruction or a tag, whose quoted values may hold ">".
std::size_t constructEnd(const std::u16string& s, std::size_t i) {
    const auto past = [&](const char16_t* close, std::size_t length) {
        // A construct that is never closed runs to the end of the text, so the caller's loop still
        // advances and ends.
        const std::size_t at = s.find(close, i);
        return at == std::u16string::npos ? s.size() : at + length;
    };
    if (s.compare(i, 4, u"<!--") == 0)
        return past(u"-->", 3);
    if (s.compare(i, 9, u"<![CDATA[") == 0)
        return past(u"]]>", 3);
    if (s.compare(i, 2, u"<?") == 0)
        return past(u"?>", 2);
    // Holds the quote character that is open, or 0 outside a value. In <a b="x>y"> the first ">"
    // is passed over, and an apostrophe inside double quotes closes nothing.
    char16_t quote = 0;
    for (std::size_t k = i + 1; k < s.size(); ++k) {
        if (quote)
            quote = s[k] == quote ? char16_t{0} : quote;
        else if (s[k] == u'"' || s[k] == u'\'')
            quote = s[k];
        else if (s[k] == u'>')
            return k + 1;
    }
    return s.size();
}

std::u16string tagName(const std::u16string& tag, std::size_t from) {
    std::size_t end = from;
    while (end < tag.size() && !blank(tag[end]) && tag[end] != u'>' && tag[end] != u'/')
        ++end;
    return tag.substr(from, end - from);
}

} // namespace

std::u16string compactXml(const std::u16string& markup) {
    std::u16string out;
    out.reserve(markup.size());
    std::u16string openName;  // the start tag written last, while nothing has followed it
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] != u'<') {
            const std::size_t next = std::min(markup.find(u'<', i), markup.size());
            // A blank run is dropped without clearing openName, so <a> </a> also becomes <a/>.
            bool onlyBlanks = true;
            for (std::size_t k = i; k < next && onlyBlanks; ++k)
                onlyBlanks = blank(markup[k]);
            if (!onlyBlanks) {
                out.append(markup, i, next - i);
                openName.clear();
            }
            i = next;
            continue;
        }
        const std::size_t end = constructEnd(markup, i);
        std::u16string construct = markup.substr(i, end - i);
        i = end;
        if (construct.compare(0, 5, u"<?xml") == 0 && out.empty())
            continue;
        if (construct.compare(0, 2, u"</") == 0 && !openName.empty() && tagName(construct, 2) == openName) {
            // openName is set only for a tag ending in ">", and that tag was appended last, so the
            // final character of out is this ">".
            out.back() = u'/';  // <a ...></a> is <a .../>
            out += u'>';
            openName.clear();
            continue;
        }
        openName.clear();
        const bool startTag = construct.size() > 1 && construct[1] != u'/' && construct[1] != u'!' && construct[1] != u'?';
        if (startTag && construct.compare(construct.size() - 2, 2, u"/>") == 0) {
            // In "<a />" slash starts at index 3 and moves back to 2, so the one blank at index 2
            // is erased.
            std::size_t slash = construct.size() - 2;
            while (slash > 0 && blank(construct[slash - 1]))
                --slash;
            construct.erase(slash, construct.size() - 2 - slash);  // <a /> is <a/>
        } else if (startTag && construct.back() == u'>') {
            openName = tagName(construct, 1);
        }
        out += construct;
    }
    return out;
}

} // namespace wqim::test
