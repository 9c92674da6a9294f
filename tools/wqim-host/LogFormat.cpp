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
// Checked between directives only, so one long argument can pass it; formatLogMessage() clips the
// result at the end.
constexpr std::size_t kMaxOutput = 65536;

enum class Size { Default, Char, Short, Long64, Pointer, Wide };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    // -1 means none was given, which is not the same as 0: "%d" of 0 prints "0", but "%.0d" of 0
    // prints nothing.
    int precision = -1;
    Size size = Size::Default;
    char conversion = 0;
};

// Consumes every digit but holds the value at kMaxField, so the multiplication cannot overflow. No
// digits give 0, which makes the precision of "%.f" 0.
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
bool readSpec(const wqim_char_t*& p, Spec& spec, va_list& args) {
    for (;; ++p) {
        if (*p == '-') spec.left = true;
        else if (*p == '+') spec.plus = true;
        else if (*p == ' ') spec.space = true;
        else if (*p == '#') spec.alt = true;
        else if (*p == '0') spec.zero = true;
        else break;
    }
    if (*p == '*') {
        ++p;
        const int width = va_arg(args, int);
        if (width < 0)
            spec.left = true;  // a negative width is a left-justified one
        spec.width = width < 0 ? (width < -kMaxField ? kMaxField : -width) : std::min(width, kMaxField);
    } else {
        spec.width = readNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = va_arg(args, int);
            spec.precision = precision < 0 ? -1 : std::min(precision, kMaxField);
        } else {
            spec.precision = readNumber(p);
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        spec.size = Size::Short;
        if (*p == 'h') {
            spec.size = Size::Char;
            ++p;
        }
        break;
    case 'l':
        ++p;
        spec.size = Size::Wide;  // l on a string or character; 32 bits on an integer
        if (*p == 'l') {
            spec.size = Size::Long64;
            ++p;
        }
        break;
    case 'w': spec.size = Size::Wide; ++p; break;
    case 'L': ++p; break;
    case 'j': spec.size = Size::Long64; ++p; break;
    case 'z':
    case 't': spec.size = Size::Pointer; ++p; break;
    case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') {
            spec.size = Size::Long64;
            p += 2;
        } else if (p[0] == '3' && p[1] == '2') {
            p += 2;
        } else {
            spec.size = Size::Pointer;
        }
        break;
    default: break;
    }
    if (*p == 0)
        return false;
    spec.conversion = *p < 0x80 ? static_cast<char>(*p) : '?';
    ++p;
    return true;
}

void pad(std::string& out, const Spec& spec, const std::string& body) {
    const std::size_t shown = displayWidth(body);
    const std::size_t fill = static_cast<std::size_t>(spec.width) > shown ? spec.width - shown : 0;
    if (!spec.left)
        out.append(fill, ' ');
    out += body;
    if (spec.left)
        out.append(fill, ' ');
}

void integer(std::string& out, const Spec& spec, bool negative, uint64_t magnitude) {
    const char c = spec.conversion;
    const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
    const char* digits = (c == 'X' || c == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string body;
    for (uint64_t v = magnitude; v; v /= base)
        body.insert(body.begin(), digits[v % base]);
    if (spec.precision >= 0 && body.size() < static_cast<std::size_t>(spec.precision))
        body.insert(0, spec.precision - body.size(), '0');
    else if (spec.precision < 0 && body.empty())
        body = "0";
    if (c == 'o' && spec.alt && (body.empty() || body[0] != '0'))
        body.insert(body.begin(), '0');
    std::string prefix;
    if (c == 'd' || c == 'i')
        prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
    if (spec.alt && magnitude && (c == 'x' || c == 'X'))
        prefix = c == 'x' ? "0x" : "0X";
    if (spec.zero && !spec.left && spec.precision < 0 && prefix.size() + body.size() < static_cast<std::size_t>(spec.width))
        body.insert(0, spec.width - prefix.size() - body.size(), '0');
    pad(out, spec, prefix + body);
}

// An integer directive's argument, read at its width and cut to what h or
// hh say; a signed conversion gives the magnitude and the sign.
uint64_t integerArgument(const Spec& spec, va_list& args, bool& negative) {
    unsigned bits = 32;
    uint64_t value;
    if (spec.size == Size::Long64) {
        value = va_arg(args, uint64_t);
        bits = 64;
    } else if (spec.size == Size::Pointer) {
        value = va_arg(args, uintptr_t);
        bits = 8 * sizeof(uintptr_t);
    } else {
        value = va_arg(args, uint32_t);
        bits = spec.size == Size::Short ? 16 : spec.size == Size::Char ? 8 : 32;
    }
    if (bits < 64)
        value &= (uint64_t{1} << bits) - 1;
    const bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    negative = isSigned && ((value >> (bits - 1)) & 1) != 0;
    if (negative)
        value = bits < 64 ? (uint64_t{1} << bits) - value : 0 - value;
    return value;
}

void floating(std::string& out, const Spec& spec, double value) {
    // A conversion rebuilt from parsed parts only, with a double argument.
    char conversion[16] = "%";
    std::size_t n = 1;
    for (const auto& [on, flag] : {std::pair<bool, char>{spec.left, '-'}, {spec.plus, '+'}, {spec.space, ' '},
                                   {spec.alt, '#'}, {spec.zero, '0'}})
        if (on)
            conversion[n++] = flag;
    conversion[n++] = '*';
    conversion[n++] = '.';
    conversion[n++] = '*';
    conversion[n++] = spec.conversion;
    conversion[n] = 0;
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    const int length = std::snprintf(nullptr, 0, conversion, spec.width, precision, value);
    if (length <= 0)
        return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), conversion, spec.width, precision, value);
    text.pop_back();
    out += text;
}

void putString(std::string& out, const Spec& spec, const std::string& text) {
    pad(out, spec, spec.precision >= 0 ? clipToWidth(text, spec.precision) : text);
}

std::string wideString(const wqim_char_t* text) { return text ? toUtf8(text) : "(null)"; }

std::string narrowString(const char* text) { return text ? toUtf8(fromUtf8(text)) : "(null)"; }

// Expands one directive; false when it must end the expansion.
bool expand(std::string& out, const Spec& spec, va_list& args) {
    const bool wide = spec.size != Size::Short && spec.size != Size::Char;
    switch (spec.conversion) {
    case '%': out += '%'; return true;
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        bool negative = false;
        const uint64_t magnitude = integerArgument(spec, args, negative);
        integer(out, spec, negative, magnitude);
        return true;
    }
    case 'p': {
        Spec hex = spec;
        hex.precision = static_cast<int>(2 * sizeof(void*));
        integer(out, hex, false, reinterpret_cast<uintptr_t>(va_arg(args, void*)));
        return true;
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        floating(out, spec, va_arg(args, double));
        return true;
    case 's':
        putString(out, spec, wide ? wideString(va_arg(args, const wqim_char_t*)) : narrowString(va_arg(args, const char*)));
        return true;
    case 'S':
        putString(out, spec, spec.size == Size::Wide ? wideString(va_arg(args, const wqim_char_t*))
                                                  : narrowString(va_arg(args, const char*)));
        return true;
    case 'c':
    case 'C': {
        const int unit = va_arg(args, int);
        const bool wideUnit = spec.conversion == 'c' ? wide : spec.size == Size::Wide;
        std::string text;
        if (wideUnit) {
            const uint16_t u = static_cast<uint16_t>(unit);
            text = utf16ToUtf8(&u, 1);
        } else {
            text = narrowString(std::string(1, static_cast<char>(unit)).c_str());
        }
        pad(out, spec, text);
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
        const wqim_char_t* directive = p++;
        Spec spec;
        if (!readSpec(p, spec, local) || !expand(out, spec, local)) {
            out += copyOf(directive);
            break;
        }
    }
    va_end(local);
    if (out.size() > kMaxOutput)
        out = clipToWidth(out, kMaxOutput);
    return out;
}

} // namespace wqimhost
