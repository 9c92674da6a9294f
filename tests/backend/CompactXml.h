// Serialised documents compared by structure: the XML component chooses the
// declaration, the line breaks and how an empty element is written.
#pragma once
#include <string>

namespace wqim::test {

// Drops a leading XML declaration and white space between tags, writes every
// empty element as <name/> and ">" in text as "&gt;". Good for the
// attribute-free documents of these tests only.
inline std::u16string compactXml(const std::u16string& xml) {
    std::u16string s = xml;
    if (s.compare(0, 5, u"<?xml") == 0) {
        const auto end = s.find(u"?>");
        s.erase(0, end == std::u16string::npos ? s.size() : end + 2);
    }
    std::u16string out;
    std::size_t i = s.find_first_not_of(u" \t\r\n");
    while (i < s.size()) {
        out += s[i];
        if (s[i++] != u'>')
            continue;
        const std::size_t next = s.find_first_not_of(u" \t\r\n", i);
        if (next == std::u16string::npos || s[next] == u'<')
            i = next;
    }
    for (std::size_t at = out.find(u" />"); at != std::u16string::npos; at = out.find(u" />", at))
        out.erase(at, 1);
    // "<a></a>" -> "<a/>"
    for (std::size_t open = out.find(u"></"); open != std::u16string::npos; open = out.find(u"></", open + 1)) {
        const std::size_t start = out.rfind(u'<', open);
        if (start == std::u16string::npos || out[start + 1] == u'/')
            continue;
        const std::u16string name = out.substr(start + 1, open - start - 1);
        if (name.find(u' ') != std::u16string::npos)
            continue;
        const std::u16string closing = u"</" + name + u">";
        if (out.compare(open + 1, closing.size(), closing) == 0) {
            out.replace(open, 1 + closing.size(), u"/>");
        }
    }
    // Text may or may not escape ">".
    std::u16string result;
    bool inTag = false;
    for (char16_t ch : out) {
        if (ch == u'<')
            inTag = true;
        if (!inTag && ch == u'>')
            result += u"&gt;";
        else
            result += ch;
        if (ch == u'>')
            inTag = false;
    }
    return result;
}

} // namespace wqim::test
