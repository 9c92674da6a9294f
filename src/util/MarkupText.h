// Text placed into markup that a host displays.
#pragma once
#include <string>

namespace wqim {

// Appends text with '&', '<' and '>' written as "&amp;", "&lt;" and "&gt;",
// so that it stays text and cannot end the element it sits in.
inline void appendEscapedMarkup(std::u16string& out, const std::u16string& text) {
    out.reserve(out.size() + text.size());
    for (const char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c; break;
        }
    }
}

} // namespace wqim
