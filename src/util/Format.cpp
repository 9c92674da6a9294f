/*
 * Expands printf-style formats into UTF-16 or narrow text with one set of templates over the
 * character type. The format loop copies literal runs, lets parseDirective fill a Directive,
 * resolves star widths and precisions from the arguments, then calls the integer, float, string or
 * character conversion. Numbers become a prefix, a count of zeros and a body that emitPadded lays
 * out, while text goes through emitText. Output enforces the length limit for all of them.
 * Arguments must be read strictly in format order, since only the directives tell their types.
 */
#include "util/Format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/Unicode.h"

namespace wqim {
namespace {

// Widths and precisions are clamped so that a malformed format cannot ask
// for gigabytes of padding.
constexpr int kMaxField = 65535;
// A double has at most 1074 fractional and 767 significant decimal digits:
// every digit past these bounds is a zero and is appended without asking
// the digit generator.
constexpr int kMaxFixedDigits = 1100;
constexpr int kMaxScientificDigits = 800;

// Appends to a text of the caller's, whose storage may be reused.
template <typename CharT>
class Output {
public:
    // The text must not already be longer than limit, or room() would wrap around; format empties
    // it first. Appends are then cut to room(), which keeps that true.
    Output(std::basic_string<CharT>& text, std::size_t limit) : limit_(limit), text_(text) {}

    bool full() const { return text_.size() >= limit_; }
    std::size_t room() const { return limit_ - text_.size(); }

    void put(CharT c) {
        if (!full())
            text_.push_back(c);
    }
    void put(const CharT* s, std::size_t n) { text_.append(s, std::min(n, room())); }
    void put(const std::basic_string<CharT>& s) { put(s.data(), s.size()); }
    void fill(CharT c, std::size_t n) { text_.append(std::min(n, room()), c); }
    // ASCII text produced by the number conversions.
    void putAscii(const char* s, std::size_t n) {
        n = std::min(n, room());
        for (std::size_t i = 0; i < n; ++i)
            text_.push_back(static_cast<CharT>(static_cast<unsigned char>(s[i])));
    }
    void putAscii(const std::string& s) { putAscii(s.data(), s.size()); }

private:
    std::size_t limit_;
    std::basic_string<CharT>& text_;
};

enum class Length { None, Char, Short, Long, LongLong, Pointer, LongDouble, Wide };

// A star sets only its flag here; format fills in the number later. Width then lies between 0 and
// kMaxField, and so does precision unless it is -1.
struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    bool widthStar = false;
    bool precisionStar = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::None;
    char conversion = 0;
};

// Reads a decimal number, saturating instead of overflowing.
template <typename CharT>
int readNumber(const CharT*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        // Testing before multiplying keeps value at 655359 or less, well inside int. Further
        // digits are consumed but ignored: "99999999" stops growing at 99999 and yields 65535.
        if (value <= kMaxField)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return std::min(value, kMaxField);
}

// Parses one directive after its '%'. Returns false when the format ends
// inside it. Reads no argument: the caller does, once it knows the
// conversion.
template <typename CharT>
bool parseDirective(const CharT*& p, Directive& directive) {
    // Flags may come in any order and repeat. A 0 here is a flag, not the start of a width:
    // "%-08d" sets left and zero and leaves 8 to readNumber.
    for (;; ++p) {
        switch (*p) {
        case '-': directive.left = true; continue;
        case '+': directive.plus = true; continue;
        case ' ': directive.space = true; continue;
        case '#': directive.alt = true; continue;
        case '0': directive.zero = true; continue;
        default: break;
        }
        break;
    }
    if (*p == '*') {
        directive.widthStar = true;
        ++p;
    } else {
        directive.width = readNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            directive.precisionStar = true;
            ++p;
        } else {
            // A point without digits gives 0, so "%.f" has precision 0 and not the default 6.
            directive.precision = readNumber(p);
        }
    }
    switch (*p) {
    case 'h':
    case 'l': {
        // "hh" and "ll" are one modifier each.
        const bool shortType = *p == 'h';
        const bool doubled = p[1] == *p;
        p += doubled ? 2 : 1;
        if (shortType)
            directive.length = doubled ? Length::Char : Length::Short;
        else
            directive.length = doubled ? Length::LongLong : Length::Long;
        break;
    }
    case 'w': directive.length = Length::Wide; ++p; break;
    case 'L': directive.length = Length::LongDouble; ++p; break;
    case 'j': directive.length = Length::LongLong; ++p; break;
    case 'z':
    case 't': directive.length = Length::Pointer; ++p; break;
    case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4') {
            directive.length = Length::LongLong;
            p += 2;
        } else if (p[0] == '3' && p[1] == '2') {
            directive.length = Length::Long;
            p += 2;
        } else {
            directive.length = Length::Pointer;
        }
        break;
    default: break;
    }
    if (*p == 0)
        return false;
    // Wide units from 0x80 up become '?', which is no conversion. Plain narrowing would turn
    // U+0164 into 0x64, the letter d.
    directive.conversion = static_cast<char>(*p < 0x80 ? *p : '?');
    ++p;
    return true;
}

bool isKnownConversion(char c) {
    return std::strchr("diouxXeEfFgGaAcCsSpn%", c) != nullptr && c != 0;
}

// Applies width: sign/prefix, then zero padding or the body, then spaces.
template <typename CharT>
void emitPadded(Output<CharT>& out, const Directive& directive, const std::string& prefix, std::size_t zeros,
                const std::string& body) {
    const std::size_t len = prefix.size() + zeros + body.size();
    // Compared before subtracting because the difference is unsigned. Text as long as the width or
    // longer gets no padding and is not cut.
    const std::size_t pad = static_cast<std::size_t>(directive.width) > len ? directive.width - len : 0;
    if (!directive.left)
        out.fill(' ', pad);
    out.putAscii(prefix);
    out.fill('0', zeros);
    out.putAscii(body);
    if (directive.left)
        out.fill(' ', pad);
}

// Integers: precision gives the minimum number of digits, '0' pads to the
// width only when no precision is given.
template <typename CharT>
void formatInteger(Output<CharT>& out, const Directive& directive, bool negative, uint64_t magnitude) {
    const char c = directive.conversion;
    const bool isSigned = c == 'd' || c == 'i';
    int base = 10;
    if (c == 'o')
        base = 8;
    else if (c == 'x' || c == 'X' || c == 'p')
        base = 16;
    const char* digits = (c == 'X' || c == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";

    // 64 bits need at most 22 octal digits, so 24 are enough. Digits come out lowest first, hence
    // the reversal, and the value 0 produces none.
    char buffer[24];
    std::size_t n = 0;
    for (uint64_t v = magnitude; v != 0; v /= base)
        buffer[n++] = digits[v % base];
    std::string body(buffer, n);
    std::reverse(body.begin(), body.end());

    std::size_t precisionZeros = 0;
    if (directive.precision >= 0 && static_cast<std::size_t>(directive.precision) > body.size())
        precisionZeros = directive.precision - body.size();
    if (directive.precision < 0 && magnitude == 0)
        precisionZeros = 1;  // "0": precision 0 with the value 0 prints no digit
    // '#' puts a 0 before a nonzero octal value only, so %#.0o of 0 is empty.
    if (c == 'o' && directive.alt && magnitude != 0 && precisionZeros == 0)
        precisionZeros = 1;

    std::string prefix;
    if (isSigned) {
        if (negative)
            prefix = "-";
        else if (directive.plus)
            prefix = "+";
        else if (directive.space)
            prefix = " ";
    }
    if (directive.alt && magnitude != 0 && (c == 'x' || c == 'X'))
        prefix = c == 'x' ? "0x" : "0X";

    std::size_t zeros = precisionZeros;
    // Padding zeros go after the prefix, so the sign stays in front: "%08d" of -42 has length 3,
    // gains 5 zeros and gives "-0000042". The left flag or a precision turns this off.
    if (directive.zero && !directive.left && directive.precision < 0) {
        const std::size_t len = prefix.size() + zeros + body.size();
        if (static_cast<std::size_t>(directive.width) > len)
            zeros += directive.width - len;
    }
    emitPadded(out, directive, prefix, zeros, body);
}

// --- floating conversions --------------------------------------------------

// The digits of the form at the precision; to_chars is asked for those up
// to the form's bound only.
std::string digitsOf(double value, std::chars_format form, int precision) {
    const bool fixed = form == std::chars_format::fixed;
    // A precision past the bound is split: 1000 in scientific form generates 800 digits and puts
    // 200 zeros before the 'e'. The value must be finite, since "inf" has no 'e' to insert at.
    const int asked = std::min(precision, fixed ? kMaxFixedDigits : kMaxScientificDigits);
    // Room for what comes besides the digits asked for: up to 309 integer
    // digits in fixed form, the sign, point and exponent in scientific form.
    std::string text((fixed ? 320 : 16) + asked, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, form, asked);
    text.resize(result.ptr - text.data());
    if (fixed)
        text.append(precision - asked, '0');
    else
        text.insert(text.find('e'), precision - asked, '0');
    return text;
}

std::string fixedDigits(double value, int precision) { return digitsOf(value, std::chars_format::fixed, precision); }

std::string scientificDigits(double value, int precision) {
    return digitsOf(value, std::chars_format::scientific, precision);
}

int exponentOf(const std::string& scientific) {
    return std::atoi(scientific.c_str() + scientific.find('e') + 1);
}

// Removes only the zeros just before the 'e' or the end: "1.500e+10" becomes "1.5e+10", "2.000"
// becomes "2", and "100" stays whole.
void stripTrailingZeros(std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return;
    std::size_t end = text.find('e');
    if (end == std::string::npos)
        end = text.size();
    std::size_t last = end;
    while (last > point + 1 && text[last - 1] == '0')
        --last;
    if (last == point + 1)
        --last;  // the point goes too
    text.erase(last, end - last);
}

std::string generalDigits(double value, int precision, bool alt) {
    const int p = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
    std::string text = scientificDigits(value, p - 1);
    // The exponent is taken after rounding: 99.6 with p = 2 becomes "1.0e+02", so x is 2, not
    // below p, and the exponent form stays.
    const int x = exponentOf(text);
    // Fixed form keeps the same p significant digits: 0.0001 with p = 6 has x = -4, asks for 9
    // decimals and gets "0.000100000", which is stripped to "0.0001" unless '#' is set.
    if (x < p && x >= -4)
        text = fixedDigits(value, p - 1 - x);
    if (!alt)
        stripTrailingZeros(text);
    else if (text.find('.') == std::string::npos)
        text.insert(std::min(text.find('e'), text.size()), ".");
    return text;
}

// Hexadecimal form from the bits, rounding half to even like the C library.
// Without a precision all 13 digits of the mantissa are printed.
std::string hexDigits(double value, int precision, bool alt) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    // Normal numbers have an implied leading 1. Subnormals print a leading 0 with the fixed
    // exponent -1022, and zero gets exponent 0.
    unsigned lead = biased == 0 ? 0 : 1;
    int exponent = biased == 0 ? (mantissa == 0 ? 0 : -1022) : biased - 1023;

    if (precision < 0)
        precision = 13;
    int digits = 13;
    if (precision < 13) {
        // precision is 0 to 12 here, so shift lies between 4 and 52 and the shifts below are well
        // defined.
        const int shift = 4 * (13 - precision);
        uint64_t kept = mantissa >> shift;
        const uint64_t rest = mantissa & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        // On a tie the last printed digit decides, which is lead at precision 0: 1.5 under "%.0a"
        // is exactly halfway with lead 1, so it goes up to "0x2p+0".
        const bool odd = precision == 0 ? (lead & 1) != 0 : (kept & 1) != 0;
        if (rest > half || (rest == half && odd)) {
            ++kept;
            // A carry out of the kept digits goes into lead and leaves the exponent alone: 1.96875
            // is 1.f8 in hex, and "%.1a" prints it as "0x2.0p+0".
            if (precision == 0 || kept >> (4 * precision)) {
                ++lead;
                kept = 0;
            }
        }
        mantissa = kept;
        digits = precision;
    }

    std::string text(1, static_cast<char>('0' + lead));
    if (precision > 0 || alt)
        text.push_back('.');
    for (int i = digits - 1; i >= 0; --i)
        text.push_back("0123456789abcdef"[(mantissa >> (4 * i)) & 0xF]);
    if (precision > 13)
        text.append(precision - 13, '0');
    text.push_back('p');
    text.push_back(exponent < 0 ? '-' : '+');
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    return text;
}

template <typename CharT>
void formatFloat(Output<CharT>& out, const Directive& directive, double value) {
    const char c = directive.conversion;
    const bool upper = c >= 'A' && c <= 'Z';
    std::string prefix;
    // signbit also sees the sign of -0.0 and of a NaN, which a comparison with 0 would miss: "%f"
    // of -0.0 is "-0.000000". The digit functions get only the magnitude.
    if (std::signbit(value))
        prefix = "-";
    else if (directive.plus)
        prefix = "+";
    else if (directive.space)
        prefix = " ";
    const double magnitude = std::fabs(value);

    std::string body;
    const bool finite = std::isfinite(value);
    if (!finite) {
        body = std::isnan(value) ? "nan" : "inf";
    } else {
        switch (c) {
        case 'f':
        case 'F':
            body = fixedDigits(magnitude, directive.precision < 0 ? 6 : directive.precision);
            if (directive.alt && body.find('.') == std::string::npos)
                body.push_back('.');
            break;
        case 'e':
        case 'E':
            body = scientificDigits(magnitude, directive.precision < 0 ? 6 : directive.precision);
            if (directive.alt && body.find('.') == std::string::npos)
                body.insert(body.find('e'), ".");
            break;
        case 'g':
        case 'G': body = generalDigits(magnitude, directive.precision, directive.alt); break;
        default:
            // Being part of the prefix, "0x" stays ahead of padding zeros: "%012.1a" of 1.5 gives
            // "0x00001.8p+0".
            prefix += "0x";
            body = hexDigits(magnitude, directive.precision, directive.alt);
            break;
        }
    }
    if (upper) {
        for (char& ch : prefix)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : body)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    std::size_t zeros = 0;
    // Unlike for integers, a precision does not turn the zero flag off: "%010.2f" of -3.14159 is
    // "-000003.14".
    if (directive.zero && !directive.left && finite) {
        const std::size_t len = prefix.size() + body.size();
        if (static_cast<std::size_t>(directive.width) > len)
            zeros = directive.width - len;
    }
    emitPadded(out, directive, prefix, zeros, body);
}

// --- strings and characters --------------------------------------------------

// Length of a string, reading no more than max units.
template <typename CharT>
std::size_t boundedLength(const CharT* s, std::size_t max) {
    // The value size_t(-1) stands for no precision. Otherwise n is tested before s[n] is read, so
    // an array of max units needs no terminator.
    if (max == std::size_t(-1))
        return std::char_traits<CharT>::length(s);
    std::size_t n = 0;
    while (n < max && s[n] != 0)
        ++n;
    return n;
}

// The text of a string argument in the output's encoding, at most max
// units, never splitting a character. Converted strings are read one
// character at a time so that no more of the source is read than needed.
std::u16string stringText(const char16_t* s, std::size_t max, char16_t) {
    // The unused last parameter selects the overload by output type, which the return type alone
    // cannot do.
    return std::u16string(s, boundedLength(s, max));
}
std::string stringText(const char* s, std::size_t max, char) { return std::string(s, boundedLength(s, max)); }

// The source's characters converted one at a time, as many as fit in max
// units.
template <typename To, typename From, typename CharLength, typename Convert>
std::basic_string<To> convertedPrefix(const From* s, std::size_t max, CharLength charLength, Convert convert) {
    std::basic_string<To> text;
    std::size_t i = 0;
    // A piece that would overshoot max ends the text early: 'a' and U+00E9 as UTF-8 with max 2
    // give only "a", because the second piece takes 2 bytes. charLength must return at least 1, or
    // the loop would not advance.
    while (s[i] != 0 && text.size() < max) {
        const std::size_t n = charLength(s + i);
        const std::basic_string<To> piece = convert(s + i, n);
        if (text.size() + piece.size() > max)
            break;
        text += piece;
        i += n;
    }
    return text;
}

// A surrogate pair is one character.
std::size_t utf16CharLength(const char16_t* s) {
    // s[0] must not be the terminator; s[1] may be, and then fails the range test. An unpaired
    // surrogate counts as one unit.
    return s[0] >= 0xD800 && s[0] <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF ? 2 : 1;
}

// One lead byte and the continuation bytes it may own: the converter treats
// this piece exactly as it would within the whole string.
std::size_t utf8CharLength(const char* s) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s);
    std::size_t need = 0;
    if (bytes[0] >= 0xC0)
        need = bytes[0] >= 0xF0 ? 3 : (bytes[0] >= 0xE0 ? 2 : 1);
    std::size_t n = 1;
    // Stops at the first byte that is no continuation, the terminator included, so a cut-off
    // sequence is not read past the end. E2 82 41 has need 2 but yields length 2, leaving 41 for
    // the next character.
    while (n <= need && bytes[n] >= 0x80 && bytes[n] <= 0xBF)
        ++n;
    return n;
}

std::string stringText(const char16_t* s, std::size_t max, char) {
    return convertedPrefix<char>(s, max, utf16CharLength,
                                 [](const char16_t* piece, std::size_t n) { return unicode::utf16ToUtf8(piece, n); });
}

std::u16string stringText(const char* s, std::size_t max, char16_t) {
    return convertedPrefix<char16_t>(s, max, utf8CharLength,
                                     [](const char* piece, std::size_t n) { return unicode::utf8ToUtf16(piece, n); });
}

// '0' pads text with zeros as well.
template <typename CharT>
void emitText(Output<CharT>& out, const Directive& directive, const CharT* text, std::size_t length) {
    // Width counts output units after conversion. With the left flag the fill is spaces even if
    // the zero flag is set.
    const std::size_t pad = static_cast<std::size_t>(directive.width) > length ? directive.width - length : 0;
    if (!directive.left)
        out.fill(directive.zero ? '0' : ' ', pad);
    out.put(text, length);
    if (directive.left)
        out.fill(' ', pad);
}

template <typename CharT>
void emitText(Output<CharT>& out, const Directive& directive, const std::basic_string<CharT>& text) {
    emitText(out, directive, text.data(), text.size());
}

// Text of the format's own encoding is copied straight from the argument.
template <typename CharT, typename ArgT>
void emitString(Output<CharT>& out, const Directive& directive, const ArgT* s, std::size_t max) {
    if constexpr (std::is_same_v<CharT, ArgT>)
        emitText(out, directive, s, boundedLength(s, max));
    else
        emitText(out, directive, stringText(s, max, CharT()));
}

// Whether a %s/%c directive takes text of the other encoding than the format.
template <typename CharT>
bool takesWide(const Directive& directive) {
    // True means a UTF-16 argument and false a narrow one, so the result also decides which
    // pointer type is read. Without h, l or w, a lowercase letter follows the format and an
    // uppercase one is the opposite.
    if (directive.length == Length::Short)
        return false;
    if (directive.length == Length::Long || directive.length == Length::Wide)
        return true;
    const bool upper = directive.conversion == 'S' || directive.conversion == 'C';
    const bool formatIsWide = sizeof(CharT) == 2;
    return upper ? !formatIsWide : formatIsWide;
}

template <typename CharT>
void formatString(Output<CharT>& out, const Directive& directive, va_list* args) {
    // The precision cuts the "(null)" text too: "%.3s" of a null pointer prints "(nu".
    const std::size_t max = directive.precision < 0 ? std::size_t(-1) : static_cast<std::size_t>(directive.precision);
    if (takesWide<CharT>(directive)) {
        const auto* s = va_arg(*args, const char16_t*);
        if (s)
            emitString(out, directive, s, max);
        else
            emitString(out, directive, "(null)", max);
    } else {
        const auto* s = va_arg(*args, const char*);
        emitString(out, directive, s ? s : "(null)", max);
    }
}

template <typename CharT>
void formatChar(Output<CharT>& out, const Directive& directive, va_list* args) {
    const int value = va_arg(*args, int);
    std::basic_string<CharT> text;
    if (takesWide<CharT>(directive)) {
        const char16_t unit[2] = {static_cast<char16_t>(value), 0};
        // A zero unit is added by hand because, taken as a terminated string, it would be empty;
        // "%c" of 0 yields one null unit.
        if (unit[0] == 0)
            text.push_back(0);
        else
            text = stringText(unit, std::size_t(-1), CharT());
    } else {
        const char byte[2] = {static_cast<char>(value), 0};
        if (byte[0] == 0)
            text.push_back(0);
        else
            text = stringText(byte, std::size_t(-1), CharT());
    }
    emitText(out, directive, text);
}

template <typename CharT>
void formatIntegerArg(Output<CharT>& out, const Directive& directive, va_list* args) {
    uint64_t bits = 0;
    // The type read must match what the caller passed, or later arguments go out of step. char and
    // short arrive promoted to int, hence the 32-bit default.
    switch (directive.length) {
    case Length::LongLong: bits = va_arg(*args, unsigned long long); break;
    case Length::Pointer: bits = va_arg(*args, std::uintptr_t); break;
    default: bits = va_arg(*args, unsigned int); break;
    }
    // Reinterpret at the width the directive names.
    if (directive.conversion == 'd' || directive.conversion == 'i') {
        int64_t value;
        switch (directive.length) {
        // Narrowing restores the sign: "%hhd" of 200 is -56, and "%d" of -1, held in bits as
        // 0xFFFFFFFF, is -1 again.
        case Length::Char: value = static_cast<int8_t>(bits); break;
        case Length::Short: value = static_cast<int16_t>(bits); break;
        case Length::LongLong: value = static_cast<int64_t>(bits); break;
        case Length::Pointer: value = static_cast<std::intptr_t>(bits); break;
        default: value = static_cast<int32_t>(bits); break;
        }
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude 2^63
        // does not fit that type.
        const uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : uint64_t(value);
        formatInteger(out, directive, value < 0, magnitude);
        return;
    }
    switch (directive.length) {
    case Length::Char: bits = static_cast<uint8_t>(bits); break;
    case Length::Short: bits = static_cast<uint16_t>(bits); break;
    case Length::LongLong:
    case Length::Pointer: break;
    default: bits = static_cast<uint32_t>(bits); break;
    }
    formatInteger(out, directive, false, bits);
}

template <typename CharT>
void format(std::basic_string<CharT>& text, const CharT* format, va_list args, std::size_t maxLength) {
    // The text is emptied before the format or an argument is read, so none of them may point into
    // it.
    text.clear();
    Output<CharT> out(text, maxLength);
    if (!format)
        return;
    va_list ap;
    // The copy leaves the caller's list where it was. It also gives the helpers a real va_list to
    // point at: a va_list parameter may be an array decayed to a pointer, whose address has
    // another type.
    va_copy(ap, args);
    const CharT* p = format;
    // Once the limit is reached, the remaining directives are skipped and their arguments stay
    // unread.
    while (*p != 0 && !out.full()) {
        if (*p != '%') {
            const CharT* start = p;
            while (*p != 0 && *p != '%')
                ++p;
            out.put(start, p - start);
            continue;
        }
        const CharT* start = p++;
        Directive directive;
        if (!parseDirective(p, directive))
            break;  // the format ends inside a directive: nothing more to print
        // Tested before the stars are resolved, so "%*y" is copied whole and consumes no argument.
        if (!isKnownConversion(directive.conversion)) {
            out.put(start, p - start);
            continue;
        }
        if (directive.conversion == '%') {
            out.put('%');
            continue;
        }
        // Arguments come as width, precision, value, so these two reads must keep this order and
        // precede the conversion.
        if (directive.widthStar) {
            const int width = va_arg(ap, int);
            if (width < 0) {
                directive.left = true;
                // A star width of -5 means left-aligned in 5 units. INT_MIN is handled apart
                // because negating it would overflow.
                directive.width = width == INT_MIN ? kMaxField : std::min(-width, kMaxField);
            } else {
                directive.width = std::min(width, kMaxField);
            }
        }
        if (directive.precisionStar) {
            const int precision = va_arg(ap, int);
            directive.precision = precision < 0 ? -1 : std::min(precision, kMaxField);
        }
        switch (directive.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': formatIntegerArg(out, directive, &ap); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': formatFloat(out, directive, va_arg(ap, double)); break;
        case 'c':
        case 'C': formatChar(out, directive, &ap); break;
        case 's':
        case 'S': formatString(out, directive, &ap); break;
        case 'p': {
            const auto pointer = reinterpret_cast<std::uintptr_t>(va_arg(ap, void*));
            // Drops every flag but left and lets the precision supply the zeros: with 8-byte
            // pointers, 0x1A2B prints as "0000000000001A2B".
            Directive pointerSpec;
            pointerSpec.left = directive.left;
            pointerSpec.width = directive.width;
            pointerSpec.precision = 2 * sizeof(void*);
            pointerSpec.conversion = 'p';
            formatInteger(out, pointerSpec, false, pointer);
            break;
        }
        // The pointer is still taken so that the arguments after it stay in step.
        case 'n': (void)va_arg(ap, void*); break;
        default: break;
        }
    }
    va_end(ap);
}

} // namespace

void formatWideV(std::u16string& text, const char16_t* fmt, va_list args, std::size_t maxLength) {
    format(text, fmt, args, maxLength);
}

std::u16string formatWideV(const char16_t* fmt, va_list args, std::size_t maxLength) {
    std::u16string text;
    format(text, fmt, args, maxLength);
    return text;
}

std::string formatNarrowV(const char* fmt, va_list args, std::size_t maxLength) {
    std::string text;
    format(text, fmt, args, maxLength);
    return text;
}

void formatNarrowV(std::string& text, const char* fmt, va_list args, std::size_t maxLength) {
    format(text, fmt, args, maxLength);
}

// Argument types must match the directives, since nothing here can check them.
std::u16string formatWide(const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::u16string text = formatWideV(fmt, args);
    va_end(args);
    return text;
}

} // namespace wqim
