#include "Text.h"

#include <cstdio>

namespace wqimhost {

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
        codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
        return;
    }
    char bytes[4];
    int count;
    if (codePoint < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        count = 2;
    } else if (codePoint < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        count = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
        count = 4;
    }
    for (int i = 1; i < count; ++i)
        bytes[i] = static_cast<char>(0x80 | ((codePoint >> (6 * (count - 1 - i))) & 0x3F));
    out.append(bytes, count);
}

std::string utf16ToUtf8(const uint16_t* units, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);  // a lone surrogate comes out as U+FFFD
        }
    }
    return out;
}

std::string toUtf8(const WideText& text) {
    static_assert(sizeof(wqim_char_t) == 2, "the library's text is UTF-16");
    return utf16ToUtf8(reinterpret_cast<const uint16_t*>(text.data()), text.size());
}

std::string toUtf8(const wqim_char_t* text) { return text ? toUtf8(WideText(text)) : std::string(); }

namespace {

// The code point starting at text[i], and its length in bytes; U+FFFD and 1
// for a byte that starts no well-formed sequence.
uint32_t decodeUtf8(const std::string& text, std::size_t i, std::size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t need;
    uint32_t code;
    uint32_t minimum;
    if (lead >= 0xC2 && lead < 0xE0) {
        need = 1;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        need = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        need = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size())
            return 0xFFFD;
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        return 0xFFFD;
    length = need + 1;
    return code;
}

// One code point as one unit or a surrogate pair.
void appendUtf16(WideText& out, uint32_t code) {
    const bool pair = code >= 0x10000;
    const uint32_t offset = code - 0x10000;
    if (pair)
        out += static_cast<wqim_char_t>(0xD800 + (offset >> 10));
    out += static_cast<wqim_char_t>(pair ? 0xDC00 + (offset & 0x3FF) : code);
}

} // namespace

WideText fromUtf8(const std::string& text) {
    WideText out;
    out.reserve(text.size());
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        appendUtf16(out, decodeUtf8(text, i, length));
    return out;
}

std::size_t displayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++width;
    return width;
}

std::string clipToWidth(const std::string& utf8, std::size_t width) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == width)
            return utf8.substr(0, i);
    }
    return utf8;
}

std::string terminalText(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto escape = [&out](unsigned value) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", value);
        out += text;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(utf8[i]);
        const unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
            escape(next);  // U+0080 to U+009F
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace wqimhost
