#include "LogFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Text.h"

namespace wqimhost {
namespace {

// A malformed format must not ask for a huge padding or output.
constexpr int kMaxField = 4096;
constexpr std::size_t kMaxOutput = 65536;

enum class Size { Default, Char, Short, Long64, Pointer, Wide };

struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    Size size = Size::Default;
    char conversion = 0;
};

int readNumber(const wqim_char_t*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min(value * 10 + (*p - '0'), kMaxField);
        ++p;
    }
    return value;
}

// Reads the directive after '%' (arguments of '*' included); false when the
// format ends inside it.
bool readDirective(const wqim_char_t*& p, Directive& directive, va_list& args) {
    for (;; ++p) {
        if (*p == '-') directive.left = true;
        else if (*p == '+') directive.plus = true;
        else if (*p == ' ') directive.space = true;
        else if (*p == '#') directive.alt = true;
        else if (*p == '0') directive.zero = true;
        else break;
    }
    if (*p == '*') {
        ++p;
        const int width = va_arg(args, int);
        if (width < 0)
            directive.left = true;  // a negative width is a left-justified one
        directive.width = width < 0 ? (width < -kMaxField ? kMaxField : -width) : std::min(width, kMaxField);
    } else {
        directive.width = readNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(args, int);
            directive.precision = precision < 0 ? -1 : std::min(precision, kMaxField);
        } else {
            directive.precision = readNumber(p);
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        directive.size = Size::Short;
        if (*p == 'h') {
            directive.size = Size::Char;
            ++p;
        }
        break;
    case 'l':
        ++p;
        directive.size = Size::Wide;  // l on a string or character; 32 bits on an integer
        if (*p == 'l') {
            directive.size = Size::Long64;
            ++p;
        }
        break;
    case 'w': directive.size = Size::Wide; ++p; break;
    case 'L': ++p; break;
    case 'j': directive.size = Size::Long64; ++p; break;
    case 'z':
    case 't': directive.size = Size::Pointer; ++p; break;
    case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') {
            directive.size = Size::Long64;
            p += 2;
        } else if (p[0] == '3' && p[1] == '2') {
            p += 2;
        } else {
            directive.size = Size::Pointer;
        }
        break;
    default: break;
    }
    if (*p == 0)
        return false;
    directive.conversion = *p < 0x80 ? static_cast<char>(*p) : '?';
    ++p;
    return true;
}

void pad(std::string& out, const Directive& directive, const std::string& body) {
    const std::size_t shown = displayWidth(body);
    const std::size_t fill = static_cast<std::size_t>(directive.width) > shown ? directive.width - shown : 0;
    if (!directive.left)
        out.append(fill, ' ');
    out += body;
    if (directive.left)
        out.append(fill, ' ');
}

void integer(std::string& out, const Directive& directive, bool negative, uint64_t magnitude) {
    const char c = directive.conversion;
    const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
    const char* digits = (c == 'X' || c == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string body;
    for (uint64_t v = magnitude; v; v /= base)
        body.insert(body.begin(), digits[v % base]);
    if (directive.precision >= 0 && body.size() < static_cast<std::size_t>(directive.precision))
        body.insert(0, directive.precision - body.size(), '0');
    else if (directive.precision < 0 && body.empty())
        body = "0";
    if (c == 'o' && directive.alt && (body.empty() || body[0] != '0'))
        body.insert(body.begin(), '0');
    std::string prefix;
    if (c == 'd' || c == 'i')
        prefix = negative ? "-" : directive.plus ? "+" : directive.space ? " " : "";
    if (directive.alt && magnitude && (c == 'x' || c == 'X'))
        prefix = c == 'x' ? "0x" : "0X";
    if (directive.zero && !directive.left && directive.precision < 0 && prefix.size() + body.size() < static_cast<std::size_t>(directive.width))
        body.insert(0, directive.width - prefix.size() - body.size(), '0');
    pad(out, directive, prefix + body);
}

// An integer directive's argument, read at its width and cut to what h or
// hh say; a signed conversion gives the magnitude and the sign.
uint64_t integerArgument(const Directive& directive, va_list& args, bool& negative) {
    unsigned bits = 32;
    uint64_t value;
    if (directive.size == Size::Long64) {
        value = va_arg(args, uint64_t);
        bits = 64;
    } else if (directive.size == Size::Pointer) {
        value = va_arg(args, uintptr_t);
        bits = 8 * sizeof(uintptr_t);
    } else {
        value = va_arg(args, uint32_t);
        bits = directive.size == Size::Short ? 16 : directive.size == Size::Char ? 8 : 32;
    }
    if (bits < 64)
        value &= (uint64_t{1} << bits) - 1;
    const bool isSigned = directive.conversion == 'd' || directive.conversion == 'i';
    negative = isSigned && ((value >> (bits - 1)) & 1) != 0;
    if (negative)
        value = bits < 64 ? (uint64_t{1} << bits) - value : 0 - value;
    return value;
}

void floating(std::string& out, const Directive& directive, double value) {
    // A conversion rebuilt from parsed parts only, with a double argument.
    char conversion[16] = "%";
    std::size_t n = 1;
    for (const auto& [on, flag] : {std::pair<bool, char>{directive.left, '-'}, {directive.plus, '+'}, {directive.space, ' '},
                                   {directive.alt, '#'}, {directive.zero, '0'}})
        if (on)
            conversion[n++] = flag;
    conversion[n++] = '*';
    conversion[n++] = '.';
    conversion[n++] = '*';
    conversion[n++] = directive.conversion;
    conversion[n] = 0;
    const int precision = directive.precision < 0 ? 6 : directive.precision;
    const int length = std::snprintf(nullptr, 0, conversion, directive.width, precision, value);
    if (length <= 0)
        return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), conversion, directive.width, precision, value);
    text.pop_back();
    out += text;
}

void putString(std::string& out, const Directive& directive, const std::string& text) {
    pad(out, directive, directive.precision >= 0 ? clipToWidth(text, directive.precision) : text);
}

std::string wideString(const wqim_char_t* text) { return text ? toUtf8(text) : "(null)"; }

std::string narrowString(const char* text) { return text ? toUtf8(fromUtf8(text)) : "(null)"; }

// Expands one directive; false when it must end the expansion.
bool expand(std::string& out, const Directive& directive, va_list& args) {
    const bool wide = directive.size != Size::Short && directive.size != Size::Char;
    switch (directive.conversion) {
    case '%': out += '%'; return true;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        bool negative = false;
        const uint64_t magnitude = integerArgument(directive, args, negative);
        integer(out, directive, negative, magnitude);
        return true;
    }
    case 'p': {
        Directive hex = directive;
        hex.precision = static_cast<int>(2 * sizeof(void*));
        integer(out, hex, false, reinterpret_cast<uintptr_t>(va_arg(args, void*)));
        return true;
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        floating(out, directive, va_arg(args, double));
        return true;
    case 's':
        putString(out, directive, wide ? wideString(va_arg(args, const wqim_char_t*)) : narrowString(va_arg(args, const char*)));
        return true;
    case 'S':
        putString(out, directive, directive.size == Size::Wide ? wideString(va_arg(args, const wqim_char_t*))
                                                  : narrowString(va_arg(args, const char*)));
        return true;
    case 'c':
    case 'C': {
        const int unit = va_arg(args, int);
        const bool wideUnit = directive.conversion == 'c' ? wide : directive.size == Size::Wide;
        std::string text;
        if (wideUnit) {
            const uint16_t u = static_cast<uint16_t>(unit);
            text = utf16ToUtf8(&u, 1);
        } else {
            text = narrowString(std::string(1, static_cast<char>(unit)).c_str());
        }
        pad(out, directive, text);
        return true;
    }
    default: return false;  // %n and unknown conversions
    }
}

std::string copyOf(const wqim_char_t* from) { return toUtf8(from); }

} // namespace

std::string formatLogMessage(const wqim_char_t* format, va_list args) {
    if (!format)
        return std::string();
    va_list local;
    va_copy(local, args);
    std::string out;
    const wqim_char_t* p = format;
    while (*p && out.size() < kMaxOutput) {
        const wqim_char_t* literal = p;
        while (*p && *p != '%')
            ++p;
        out += toUtf8(WideText(literal, p));
        if (!*p)
            break;
        const wqim_char_t* directiveStart = p++;
        Directive directive;
        if (!readDirective(p, directive, local) || !expand(out, directive, local)) {
            out += copyOf(directiveStart);
            break;
        }
    }
    va_end(local);
    if (out.size() > kMaxOutput)
        out = clipToWidth(out, kMaxOutput);
    return out;
}

} // namespace wqimhost
