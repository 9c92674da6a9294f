/*
 * Converts between UTF-8 and the interface's 16-bit strings, and adds a few markup and lookup
 * helpers on top. The wide side is handled as UTF-16: one direction splits code points into
 * surrogate pairs, the other joins them again. Numbers and environment values start as narrow
 * strings and pass through the same decoder. The element search is plain string matching with no
 * parser behind it.
 */
#include "Text.h"

#include <cstdlib>

namespace wqpim {

Text fromUtf8(const std::string& utf8) {
    Text out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // U+FFFD stands unless a branch below replaces it, so a stray continuation byte such as
        // 0x80 uses up one byte and yields one replacement character.
        uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead >> 5) == 0x6 || (lead >> 4) == 0xE || (lead >> 3) == 0x1E) {
            length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
            if (i + length <= utf8.size()) {
                // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
                code = lead & (0x7F >> length);
                for (std::size_t k = 1; k < length; ++k)
                    code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            } else {
                // A sequence cut off by the end of the string takes all that is left, giving a
                // single U+FFFD and ending the loop.
                length = utf8.size() - i;
            }
        }
        i += length;
        if (code >= 0x10000) {
            // U+1F600 becomes 0xF600 here, which splits into D83D and DE00.
            code -= 0x10000;
            out += static_cast<wqim_char_t>(0xD800 + (code >> 10));
            out += static_cast<wqim_char_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<wqim_char_t>(code);
        }
    }
    return out;
}

std::string toUtf8(const Text& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint16_t>(text[i]);
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i keeps
                // the low half from being encoded a second time.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

Text number(int64_t value) {
    return fromUtf8(std::to_string(value));
}

Text xmlEscaped(const Text& text) {
    Text out;
    // One pass over the input: the ampersands of the entities added to out are not escaped again.
    for (const wqim_char_t c : text) {
        switch (c) {
        case '&': out += WQ("&amp;"); break;
        case '<': out += WQ("&lt;"); break;
        case '>': out += WQ("&gt;"); break;
        case '"': out += WQ("&quot;"); break;
        case '\'': out += WQ("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// The opening tag has to match exactly, so an element with attributes is not found. content is
// left untouched when the result is false.
bool elementText(const Text& text, const Text& name, Text& content) {
    const Text open = WQ("<") + name + WQ(">");
    const Text close = WQ("</") + name + WQ(">");
    const std::size_t start = text.find(open);
    if (start == Text::npos)
        return false;
    const std::size_t from = start + open.size();
    const std::size_t end = text.find(close, from);
    if (end == Text::npos)
        return false;
    Text inner = text.substr(from, end - from);
    const auto blank = [](wqim_char_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Content made up of blanks is emptied here, and the result is then true with an empty string.
    while (!inner.empty() && blank(inner.back()))
        inner.pop_back();
    std::size_t first = 0;
    while (first < inner.size() && blank(inner[first]))
        ++first;
    content = inner.substr(first);
    return true;
}

Text environment(const char* name) {
    const char* value = std::getenv(name);
    // A null from getenv must not reach the std::string that fromUtf8 takes.
    return value ? fromUtf8(value) : Text();
}

} // namespace wqpim
