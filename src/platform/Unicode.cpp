/*
 * Converts text between UTF-16 and UTF-8, one code point at a time, putting U+FFFD in place of
 * ill-formed input instead of failing. The counted converters decode and check their input, then
 * hand code points beyond ASCII to the append helpers, which trust what they get. The versions for
 * NUL-terminated text measure it first and run through one shared wrapper, which turns a null
 * input or exhausted memory into false and an optional report.
 */
#include "platform/Unicode.h"

#include <cstring>
#include <new>

namespace wqim::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Does not check its argument: a surrogate would be encoded as three bytes, so the caller replaces
// lone ones first. U+20AC, for example, becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The offset leaves 20 bits, ten for each half: U+1F600 gives 0xF600, hence D83D and DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

} // namespace

// Counts 16-bit units, not characters, so a surrogate pair counts as two. The text must be
// non-null and terminated.
std::size_t length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

std::string utf16ToUtf8(const char16_t* text, std::size_t length) {
    std::string out;
    // Enough for ASCII only; a unit can need three bytes, and the string then grows.
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The bound check keeps the look-ahead inside the text, so a high surrogate in the last
        // unit counts as a lone one.
        if (isHighSurrogate(c) && i + 1 < length && isLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(const char* text, std::size_t length) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Sequence length and the valid range of the second byte, so that
        // overlong forms, surrogates and values above U+10FFFF are refused
        // at the first byte that proves them ill-formed.
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) { need = 1; c = lead & 0x1F; }
        else if (lead == 0xE0) { need = 2; c = lead & 0x0F; low = 0xA0; }
        else if (lead >= 0xE1 && lead <= 0xEC) { need = 2; c = lead & 0x0F; }
        else if (lead == 0xED) { need = 2; c = lead & 0x0F; high = 0x9F; }
        else if (lead >= 0xEE && lead <= 0xEF) { need = 2; c = lead & 0x0F; }
        else if (lead == 0xF0) { need = 3; c = lead & 0x07; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3) { need = 3; c = lead & 0x07; }
        else if (lead == 0xF4) { need = 3; c = lead & 0x07; high = 0x8F; }
        else {
            // A stray continuation byte, C0, C1 or F5 and above starts no sequence and is replaced
            // alone.
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            // The zero avoids reading past the end when the input stops inside a sequence.
            const unsigned char b = j < length ? bytes[j] : 0;
            const unsigned char lo = k == 0 ? low : 0x80;
            const unsigned char hi = k == 0 ? high : 0xBF;
            if (j >= length || b < lo || b > hi) {
                ok = false;
                break;
            }
            c = (c << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // The byte that broke the sequence is decoded afresh: E2 82 41 gives one U+FFFD, then
            // "A".
            i = j;  // the maximal valid prefix counts as one ill-formed sequence
            continue;
        }
        appendUtf16(out, c);
        i = j;
    }
    return out;
}

namespace {

template <typename Input, typename Output, typename Convert>
bool convertTerminated(const Input* text, Output& out, ConversionReport report, Convert convert) {
    if (!text) {
        if (report)
            report(ConversionFailure::kNoInput);
        return false;
    }
    try {
        // The output is assigned only once the conversion is complete, so running out of memory
        // there leaves its old content.
        out = convert(text);
    } catch (const std::bad_alloc&) {
        if (report)
            report(ConversionFailure::kNoMemory);
        return false;
    }
    return true;
}

} // namespace

bool toUtf8(const char16_t* text, std::string& utf8, ConversionReport report) {
    return convertTerminated(text, utf8, report, [](const char16_t* wide) { return utf16ToUtf8(wide, length(wide)); });
}

bool toUtf16(const char* text, std::u16string& utf16, ConversionReport report) {
    return convertTerminated(text, utf16, report,
                             [](const char* narrow) { return utf8ToUtf16(narrow, std::strlen(narrow)); });
}

} // namespace wqim::unicode
