/*
 * Tests the printf-style formatter behind formatNarrowV, formatWideV and formatWide. Tables pin
 * down chosen directives and their exact texts, while two sweeps run pseudo-random directives and
 * values. Off Windows each swept text is compared with the C library's, and on every platform all
 * of them go into one hash that must equal a stored constant. That hash depends on the seed, the
 * count and the order of the random draws, so a change to the generators changes it even when the
 * formatter is right.
 */
#include "util/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace wqim {
namespace {

// A C variadic function, so arguments undergo the default promotions and nothing checks their
// types against the format. Callers must pass exactly the size that the directive reads.
std::string narrow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatNarrowV(format, args);
    va_end(args);
    return text;
}

// The limit comes before the format because va_start has to name the last fixed parameter.
std::string narrowCut(std::size_t maxLength, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatNarrowV(format, args, maxLength);
    va_end(args);
    return text;
}

std::u16string wideCut(std::size_t maxLength, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = formatWideV(format, args, maxLength);
    va_end(args);
    return text;
}

// Deterministic, so that both platforms format the same values.
struct SplitMix {
    uint64_t state;
    uint64_t next() {
        // The state advances by a constant and the shifts and multiplications scramble a copy of
        // it. Unsigned overflow wraps by definition, so each platform gets the same sequence.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be zero. The result lies in 0 to n - 1, and the slight bias of the remainder does
    // not matter for choosing test cases.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

uint64_t fnv(uint64_t hash, const std::string& text) {
    // Reading the bytes as unsigned char keeps those from 0x80 up from being sign-extended on
    // platforms where char is signed, which would change the hash.
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3ull;
    // A closing 0xFF step marks the end of each text, so "ab" followed by "c" does not hash like
    // "a" followed by "bc".
    return (hash ^ 0xFF) * 0x100000001B3ull;
}

// A random directive of the given conversions with flags, width and precision.
std::string randomDirective(SplitMix& rng, const char* conversions) {
    std::string directive = "%";
    // Each flag appears with a chance of one in four, and a draw is made for it either way.
    // Adding, removing or reordering draws shifts all later directives and so changes both stored
    // hashes.
    for (char flag : std::string("-+ #0"))
        if (rng.below(4) == 0)
            directive += flag;
    // Half of the directives get a width from 0 to 29; a drawn 0 reads as the zero flag, which is
    // just as valid.
    if (rng.below(2))
        directive += std::to_string(rng.below(30));
    // Two out of three directives get a precision. One in ten of these ranges up to 399 and the
    // rest stay below 20, so long digit strings occur without dominating the run.
    if (rng.below(3)) {
        directive += '.';
        const unsigned kind = rng.below(10);
        directive += std::to_string(kind == 0 ? rng.below(400) : rng.below(20));
    }
    directive += conversions[rng.below(static_cast<unsigned>(std::strlen(conversions)))];
    return directive;
}

double randomDouble(SplitMix& rng) {
    switch (rng.below(4)) {
    case 0: {  // any bit pattern: denormals, huge values, inf and nan included
        const uint64_t bits = rng.next();
        double value;
        // Copying the bytes turns the pattern into a double without breaking the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1:  // short decimals, where rounding ties live
        // An integer from -1000000 to 1000000 divided by a power of two up to 2048 is exact in
        // binary. Real ties thus occur, such as 0.125 printed with two decimals.
        return static_cast<double>(static_cast<int64_t>(rng.next() % 2000001) - 1000000) /
               static_cast<double>(uint64_t{1} << rng.below(12));
    case 2: {
        // Up to seven divisions by ten, each rounded, give values at or close to short decimals
        // but often not exactly on them.
        double value = static_cast<double>(rng.next() % 100000);
        for (unsigned i = rng.below(8); i > 0; --i)
            value /= 10;
        return value;
    }
    default: {  // near the edges of the exponent range
        // The mask keeps the sign and the 52 fraction bits. The exponent field then becomes 0 to 2
        // or 0x7FC to 0x7FE, so this branch gives zeros, denormals and huge values, but never
        // infinity or NaN, which need 0x7FF.
        uint64_t bits = rng.next() & 0x800FFFFFFFFFFFFFull;
        bits |= static_cast<uint64_t>(rng.below(2) ? rng.below(3) : 0x7FC + rng.below(3)) << 52;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    }
}

struct FloatCase {
    const char* format;
    double value;
    const char* expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = DBL_MAX;
// The smallest normal double. The smallest denormal is written as 5e-324 in the table.
constexpr double kMin = DBL_MIN;

// Expected texts as the GNU C library prints them, except that %a and %A
// without a precision print 13 digits as the Windows C run time does; the
// same on every platform.
const FloatCase kFloatCases[] = {
        {"%f", 0.0, "0.000000"},
        {"%f", -0.0, "-0.000000"},
        {"%.0f", 0.5, "0"},
        {"%.0f", 1.5, "2"},
        {"%.0f", 2.5, "2"},
        {"%.2f", 0.125, "0.12"},
        {"%.2f", 0.375, "0.38"},
        {"%.20f", 0.1, "0.10000000000000000555"},
        {"%#.0f", 3.0, "3."},
        {"%+010.3f", -3.14159, "-00003.142"},
        {"%-10.1f|", 9.96, "10.0      |"},
        {"% f", 1.0, " 1.000000"},
        {"%f", 1e21, "1000000000000000000000.000000"},
        {"%.3f", 999.9995, "1000.000"},
        {"%f", 5e-324, "0.000000"},
        {"%.0f", kMax, "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"},
        {"%e", 0.0, "0.000000e+00"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%.0e", 9.5, "1e+01"},
        {"%#.0e", 2.0, "2.e+00"},
        {"%.15e", 0.1, "1.000000000000000e-01"},
        {"%E", 1e-300, "1.000000E-300"},
        {"%e", 5e-324, "4.940656e-324"},
        {"%.3e", kMax, "1.798e+308"},
        {"%.30e", kMin, "2.225073858507201383090232717332e-308"},
        {"%012.2e", -1.5e10, "-0001.50e+10"},
        {"%g", 100.0, "100"},
        {"%g", 33.33333, "33.3333"},
        {"%g", 1e-5, "1e-05"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 999999.5, "1e+06"},
        {"%g", 123456.0, "123456"},
        {"%g", 1234567.0, "1.23457e+06"},
        {"%.17g", 0.1, "0.10000000000000001"},
        {"%#g", 1.0, "1.00000"},
        {"%#.3g", 100.0, "100."},
        {"%.0g", 0.0, "0"},
        {"%#.0g", 0.0, "0."},
        {"%G", 1e-10, "1E-10"},
        {"%g", 5e-324, "4.94066e-324"},
        {"%g", kMax, "1.79769e+308"},
        {"%.1g", 0.95, "0.9"},
        {"%-8g|", 2.5e6, "2.5e+06 |"},
        {"%+g", 0.0, "+0"},
        {"%a", 1.0, "0x1.0000000000000p+0"},
        {"%a", 0.1, "0x1.999999999999ap-4"},
        {"%a", -0.0, "-0x0.0000000000000p+0"},
        {"%#a", 2.0, "0x1.0000000000000p+1"},
        {"%.0a", 1.5, "0x2p+0"},
        {"%.1a", 0x1.28p+0, "0x1.2p+0"},
        {"%.1a", 0x1.f8p+0, "0x2.0p+0"},
        {"%a", 5e-324, "0x0.0000000000001p-1022"},
        {"%a", kMax, "0x1.fffffffffffffp+1023"},
        {"%.3a", 0x0.fffffffffffffp-1022, "0x1.000p-1022"},
        {"%#.0a", 1.0, "0x1.p+0"},
        {"%020a", 1.5, "0x1.8000000000000p+0"},
        {"%025a", 1.5, "0x000001.8000000000000p+0"},
        {"%A", 255.0, "0X1.FE00000000000P+7"},
        {"%-22A|", 0.5, "0X1.0000000000000P-1  |"},
        {"%.20a", 1.0, "0x1.00000000000000000000p+0"},
        {"%f", kInf, "inf"},
        {"%e", -kInf, "-inf"},
        {"%G", kInf, "INF"},
        {"%+F", kInf, "+INF"},
        {"%010f", -kInf, "      -inf"},
        {"%-6a|", kNan, "nan   |"},
        {"%E", kNan, "NAN"},
        {"% g", kNan, " nan"},
        {"%f", -kNan, "-nan"},
};

// The format and the value appear in the failure message, because many rows share one or the
// other.
TEST(FormatFloat, TrickyValuesPrintLikeTheCLibrary) {
    for (const FloatCase& c : kFloatCases)
        EXPECT_EQ(narrow(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

TEST(FormatFloat, LargePrecisionPadsExactDigitsWithZeros) {
    // 0.1 has 55 significant digits; everything past them is zero.
    const std::string fixed = narrow("%.1200f", 0.1);
    // A leading "0." and 1200 decimals make 1202 characters.
    ASSERT_EQ(fixed.size(), 1202u);
    EXPECT_EQ(fixed.substr(0, 24), "0.1000000000000000055511");
    // The 55 decimals end at index 56, so from index 60 on only padding is left.
    EXPECT_EQ(fixed.find_first_not_of('0', 60), std::string::npos);
    const std::string denormal = narrow("%.1100f", 5e-324);
    // Decimal number d stands at index d + 1, so these four characters are decimals 1071 to 1074.
    EXPECT_EQ(denormal.substr(1072, 4), "5625");  // 2^-1074 ends at its 1074th decimal
    EXPECT_EQ(denormal.find_first_not_of('0', 1076), std::string::npos);
    // The sum is "1." with 900 decimals and "e+00", that is 2 + 900 + 4. The general form below
    // counts 900 significant digits plus the point, which '#' keeps.
    EXPECT_EQ(narrow("%.900e", 1.0).size(), 906u);
    EXPECT_EQ(narrow("%#.900g", 1.0).size(), 901u);
}

#ifndef _WIN32
// With '#', %g keeps its trailing zeros. When rounding carries the value
// into exponent form (%#.2g of 99.6), the C library prints fewer digits
// than the precision asks ("1.e+02"); the formatter prints the exponent
// form with all of them, as %#.{P-1}e does.
bool isCarriedAlternateGeneral(const std::string& directive, double value, const std::string& got) {
    const char conversion = directive.back();
    if ((conversion != 'g' && conversion != 'G') || directive.find('#') == std::string::npos)
        return false;
    // Builds the exponent directive that the text should equal. For %#.2g it becomes %#.1e, and
    // 99.6 then prints as 1.0e+02.
    std::string exponentSpec = directive;
    int precision = 6;
    const std::size_t point = directive.find('.');
    if (point != std::string::npos) {
        precision = std::atoi(directive.c_str() + point + 1);
        // Erasing from the point also drops the conversion letter, which is the last character.
        // The other branch has no precision and removes the letter alone.
        exponentSpec.erase(point);
    } else {
        exponentSpec.pop_back();
    }
    // The general form treats precision 0 as 1. Without this the exponent precision below would be
    // -1.
    if (precision == 0)
        precision = 1;
    exponentSpec += "." + std::to_string(precision - 1) + (conversion == 'g' ? "e" : "E");
    char expected[2048];
    std::snprintf(expected, sizeof expected, exponentSpec.c_str(), value);
    // Only an exact match excuses the difference. A wrong digit, or a value that should not have
    // taken exponent form, still counts as a mismatch.
    return got == expected;
}

// The directive for which the GNU C library prints what the Windows C run
// time prints for this one: %a and %A default to 13 digits there, and '#'
// adds no 0 to an octal 0 that precision 0 prints as nothing.
std::string cLibraryDirective(std::string directive, bool zeroValue) {
    const char conversion = directive.back();
    const std::size_t point = directive.find('.');
    // The precision goes in front of the conversion letter, so %+20a becomes %+20.13a.
    if ((conversion == 'a' || conversion == 'A') && point == std::string::npos)
        directive.insert(directive.size() - 1, ".13");
    // atoi gives 0 for a point without digits too, which matches what printf makes of it. For
    // nonzero values '#' stays, since both libraries then print the leading 0.
    if (conversion == 'o' && zeroValue && point != std::string::npos && std::atoi(directive.c_str() + point + 1) == 0)
        directive.erase(std::remove(directive.begin(), directive.end(), '#'), directive.end());
    return directive;
}
#endif

// Flags, widths and precisions over the whole double range, hashed so that
// the Windows build, which has no reference C library, checks the same texts.
constexpr uint64_t kFloatSweepHash = 7740398319067978775ull;
// The stored float hash holds for exactly this many rounds. After an intended change, take the new
// hash from a run in which the comparison with the C library reports no mismatch.
constexpr int kSweepCount = 300000;

TEST(FormatFloat, SweepAgreesWithTheCLibrary) {
    SplitMix rng{20240531};
    // Both sweeps start the hash from the same value and chain it through every directive and
    // text, so the order of rounds matters as well as their content.
    uint64_t hash = 0xCBF29CE484222325ull;
    int mismatches = 0;
    for (int i = 0; i < kSweepCount; ++i) {
        const std::string directive = randomDirective(rng, "eEfFgGaA");
        // The directive and the value are drawn in separate statements. As arguments of one call
        // their order would be up to the compiler, and the hash would differ between platforms.
        const double value = randomDouble(rng);
        const std::string got = narrow(directive.c_str(), value);
        hash = fnv(fnv(hash, directive), got);
#ifndef _WIN32
        char expected[2048];
        std::snprintf(expected, sizeof expected, cLibraryDirective(directive, false).c_str(), value);
        // The counter goes up only after the excused case is ruled out. The first ten mismatches
        // are printed in full and later ones are just counted, so that a broken formatter does not
        // flood the output.
        if (got != expected && !isCarriedAlternateGeneral(directive, value, got) && ++mismatches <= 10)
            ADD_FAILURE() << directive << " of " << value << ": got \"" << got << "\", C library \"" << expected << '"';
#endif
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(hash, kFloatSweepHash);
}

// Covers 100000 rounds from seed 7 and becomes stale under the same kinds of change as the float
// hash.
constexpr uint64_t kIntegerSweepHash = 10915527455350093457ull;

TEST(FormatInteger, SweepAgreesWithTheCLibrary) {
    // A plain "l" is left out because the formatter reads 32 bits for it, while the C library
    // reads a long, which has 64 bits on many Unix systems.
    static const char* const kLengths[] = {"", "hh", "h", "ll"};
    SplitMix rng{7};
    uint64_t hash = 0xCBF29CE484222325ull;
    int mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string directive = randomDirective(rng, "diouxX");
        const std::string length = kLengths[rng.below(4)];
        directive.insert(directive.size() - 1, length);
        static const int64_t kEdges[] = {0, 1, -1, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 255, -128, 65535};
        // A third of the values are edge cases. The others are shifted right by 0 to 63 bits, so
        // short and long numbers both occur, and only a shift of 0 can leave a negative one. C++17
        // evaluates the left side of the shift first, which keeps the two draws in a fixed order.
        const int64_t value = rng.below(3) == 0 ? kEdges[rng.below(10)]
                                                : static_cast<int64_t>(rng.next() >> rng.below(64));
        // "ll" reads 64 bits and the other lengths read an int, so the argument has to be cast to
        // match. A wrong size would make the formatter misread its argument list.
        const bool wide = length == "ll";
        const std::string got = wide ? narrow(directive.c_str(), static_cast<long long>(value))
                                     : narrow(directive.c_str(), static_cast<int>(value));
        hash = fnv(fnv(hash, directive), got);
#ifndef _WIN32
        // The value as the length modifier reads it.
        const uint64_t read = length == "hh" ? uint8_t(value)
                              : length == "h" ? uint16_t(value)
                              : length == "ll" ? uint64_t(value)
                                               : uint32_t(value);
        // Zero is judged after narrowing: 256 under "hh" reads as 0, so '#' has to be dropped from
        // %#.0hho for it as well.
        const std::string reference = cLibraryDirective(directive, read == 0);
        // Large enough for the longest text here, a precision of 399 with a sign or prefix.
        char expected[512];
        if (wide)
            std::snprintf(expected, sizeof expected, reference.c_str(), static_cast<long long>(value));
        else
            std::snprintf(expected, sizeof expected, reference.c_str(), static_cast<int>(value));
        if (got != expected && ++mismatches <= 10)
            ADD_FAILURE() << directive << " of " << value << ": got \"" << got << "\", C library \"" << expected << '"';
#endif
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(hash, kIntegerSweepHash);
}

// The text is formatted while the row is built, so a row holds the finished result and expectRows
// needs to know nothing about argument types.
struct Row {
    const char* format;
    std::string got;
    std::string expected;
};
// The format is used twice, once for the call and once for the failure message. At least one
// argument must follow it, so rows whose format reads none pass a dummy.
#define ROW(expected, format, ...) Row{format, narrow(format, __VA_ARGS__), expected}

void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows)
        EXPECT_EQ(row.got, row.expected) << "format \"" << row.format << '"';
}

// "l" means 32 bits here even where long has 64. The short lengths keep the low bits only: 70000 -
// 65536 is 4464, 300 - 256 is 44, and 200 as a signed byte is -56.
TEST(FormatInteger, LengthModifiersReadTheWindowsArgumentSizes) {
    // A second argument after each shows that exactly one argument of the
    // named size was read.
    expectRows({
        ROW("-5 1", "%ld %d", int32_t{-5}, 1),
        ROW("4294967295 1", "%lu %d", int32_t{-1}, 1),
        ROW("ffffffff 1", "%lx %d", int32_t{-1}, 1),
        ROW("-1 4294967295", "%I32d %I32u", -1, -1),
        ROW("-9223372036854775808 1", "%I64d %d", INT64_MIN, 1),
        ROW("18446744073709551615 1", "%I64u %d", UINT64_MAX, 1),
        ROW("1099511627776 1", "%lld %d", int64_t{1} << 40, 1),
        ROW("ffffffffff 1", "%jx %d", int64_t{0xFFFFFFFFFF}, 1),
        ROW(std::to_string(SIZE_MAX) + " 1", "%Iu %d", SIZE_MAX, 1),
        ROW("-3 1", "%Id %d", std::ptrdiff_t{-3}, 1),
        ROW("12 1", "%zu %d", std::size_t{12}, 1),
        ROW("-4 1", "%td %d", std::ptrdiff_t{-4}, 1),
        ROW("4464 44 -56", "%hd %hhu %hhd", 70000, 300, 200),
    });
}

// The C standard makes '#' raise the precision until a 0 leads; the Windows
// C run time puts a 0 before nonzero values only.
TEST(FormatInteger, AlternateOctalPrefixesNonzeroValuesOnly) {
    // In the last row a precision of 4 already gives 8 a leading 0, so '#' adds none and the text
    // is 0010. A zero printed with precision 1 shows its single digit, again without a prefix.
    expectRows({
        ROW("[]", "[%#.0o]", 0),
        ROW("[    |    ]", "[%#4.0o|%-#4.0o]", 0, 0),
        ROW("[]", "[%#.0llo]", int64_t{0}),
        ROW("[0|0]", "[%#o|%#.1o]", 0, 0),
        ROW("[010|010|0010]", "[%#o|%#.0o|%#.4o]", 8, 8, 8),
    });
}

TEST(FormatInteger, StarTakesWidthAndPrecisionFromTheArguments) {
    // Stars are served from left to right before the value: 5, 3 and 7 give width 5, precision 3
    // and the number 7, hence two spaces and 007.
    expectRows({
        ROW("[   42]", "[%*d]", 5, 42),
        ROW("[42   ]", "[%*d]", -5, 42),  // a negative width means '-'
        ROW("[00042]", "[%.*d]", 5, 42),
        ROW("[42]", "[%.*d]", -1, 42),  // a negative precision means none
        ROW("[  007]", "[%*.*d]", 5, 3, 7),
        ROW("[ab   |x]", "[%-*.*s|%c]", 5, 2, "abc", 'x'),
    });
}

TEST(FormatPointer, UppercaseHexPaddedToPointerWidthWithoutPrefix) {
    // Two hex digits per byte, so 16 zeros where pointers have 8 bytes and 8 where they have 4.
    const std::string zeros(2 * sizeof(void*), '0');
    EXPECT_EQ(narrow("%p", nullptr), zeros);
    // The last three zeros give way to the three digits of the address.
    EXPECT_EQ(narrow("%p", reinterpret_cast<void*>(0xABC)), zeros.substr(3) + "ABC");
    EXPECT_EQ(narrow("[%-20p]", nullptr), "[" + zeros + std::string(20 - zeros.size(), ' ') + "]");
    // The number after the pointer shows that %p took exactly one pointer-sized argument.
    EXPECT_EQ(formatWide(u"%p %d", nullptr, 5), std::u16string(zeros.begin(), zeros.end()) + u" 5");
}

TEST(FormatText, NarrowFormatTakesUtf8WithLowerAndUtf16WithUpper) {
    // One character outside the basic plane: two UTF-16 units, but four UTF-8 bytes. A precision
    // of 3 therefore prints nothing of it.
    const char16_t astral[] = u"\U0001F600";
    // There is no terminating zero, so %.3s must stop after the third byte without looking for
    // one.
    const char unterminated[3] = {'a', 'b', 'c'};
    expectRows({
        ROW("abc", "%s", "abc"),
        ROW("abc", "%hs", "abc"),
        ROW("\xC3\xA9", "%S", u"\u00E9"),
        ROW("\xC3\xA9", "%ls", u"\u00E9"),
        ROW("\xC3\xA9", "%ws", u"\u00E9"),
        ROW("\xF0\x9F\x98\x80", "%S", astral),
        ROW("\xEF\xBF\xBD!", "%S", u"\xD800!"),  // an unpaired surrogate
        ROW("(null) (null)", "%s %S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
        ROW("(n", "%.2s", static_cast<const char*>(nullptr)),
        ROW("[  ab|ab  ]", "[%4s|%-4s]", "ab", "ab"),
        // '0' pads text with zeros; '-' still pads with spaces after it.
        ROW("[000ab|ab   |0000x|x    ]", "[%05s|%-05s|%05c|%0-5c]", "ab", "ab", 'x', 'x'),
        ROW("[0000a|00(null)]", "[%05.1s|%08s]", "abc", static_cast<const char*>(nullptr)),
        ROW("abc", "%.3s", unterminated),
        // Precision counts output bytes and never splits a character.
        ROW("a\xC3\xA9", "%.3S", u"a\u00E9b"),
        ROW("a", "%.2S", u"a\u00E9"),
        ROW("", "%.3S", astral),
        ROW("x \xC3\xA9 y z", "%c %C %hc %lc", 'x', int{u'\u00E9'}, 'y', int{u'z'}),
        ROW(std::string("a\0b", 3), "a%cb", 0),
    });
}

TEST(FormatText, WideFormatTakesUtf16WithLowerAndUtf8WithUpper) {
    // Has no terminator either; the precision of 2 is the only thing that ends the read.
    const char16_t unterminated[2] = {u'x', u'y'};
    const std::u16string replacement(1, u'\uFFFD');
    // Precision counts UTF-16 units here. The four-byte character needs two of them, so %.1S
    // prints nothing and %.2S prints it whole. In the last row 2.25 is an exact tie and rounds to
    // the even digit, 2.2.
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {formatWide(u"%s|%ls|%ws", u"a\u00E9", u"b", u"c"), u"a\u00E9|b|c"},
        {formatWide(u"%S|%hs", "n\xC3\xA9", "h"), u"n\u00E9|h"},
        {formatWide(u"%S", "\xF0\x9F\x98\x80"), u"\U0001F600"},
        {formatWide(u"%S", "a\x80z"), u"a" + replacement + u"z"},  // a stray continuation byte
        {formatWide(u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
         u"(null) (null)"},
        {formatWide(u"%.1S|%.2S", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"), u"|\U0001F600"},
        {formatWide(u"%.2s", unterminated), u"xy"},
        {formatWide(u"[%5s]", u"ab"), u"[   ab]"},
        {formatWide(u"[%05s|%05S|%05c|%-05C]", u"ab", "ab", int{u'x'}, 'x'), u"[000ab|000ab|0000x|x    ]"},
        {formatWide(u"%c %C %hc %wc", int{u'\u00E9'}, 'x', 'y', int{u'z'}), u"\u00E9 x y z"},
        {formatWide(u"%d %5.1f %s", -7, 2.25, u"end"), u"-7   2.2 end"},
    };
    for (const auto& [got, expected] : rows)
        EXPECT_EQ(got, expected);
}

TEST(FormatDirectives, OddDirectivesReadNoArgumentTheyDoNotName) {
    // The %n rows pass its address: the directive prints nothing and writes nothing, yet uses up
    // its argument, so the following %d still finds the 3.
    int untouched = 7;
    expectRows({
        ROW("100% sure", "100%% sure", 0),
        ROW("%k5", "%k%d", 5),  // unknown: copied, no argument consumed
        ROW("%-5.2y5", "%-5.2y%d", 5),
        ROW("%*y5", "%*y%d", 5),  // not even the star's
        ROW("ab3", "a%nb%d", &untouched, 3),
        ROW("ab3", "a%hhnb%d", &untouched, 3),
        ROW("abc", "abc%", 1),  // the format ends inside a directive
        ROW("abc", "abc%-5", 1),
        ROW("abc", "abc%*", 1),
        ROW("abc", "abc%I", 1),
    });
    EXPECT_EQ(untouched, 7);
    // An unknown directive letter outside ASCII is copied like any other, and the 4 remains for
    // %d.
    EXPECT_EQ(formatWide(u"%\u00E9%d", 4), u"%\u00E94");
    EXPECT_EQ(narrow(nullptr), "");
}

TEST(FormatDirectives, HugeWidthsAndPrecisionsAreClamped) {
    // The width is held at 65535, so the text stops at that length instead of growing to the size
    // asked for.
    EXPECT_EQ(narrow("%99999999999d", 1).size(), 65535u);
    // The limit applies to the result of a huge precision too: "1." and eight zeros make ten
    // characters.
    EXPECT_EQ(narrowCut(10, "%.99999999999f", 1.0), "1.00000000");
    // A negative width means left alignment, but INT32_MIN has no positive counterpart in an int.
    // The digit followed by blanks shows that it still counts as a wide, left-aligned field.
    EXPECT_EQ(narrowCut(3, "%*d", INT32_MIN, 1), "1  ");
}

TEST(FormatLimit, OutputIsCutAtExactlyMaxLengthUnits) {
    const std::string longText(5000, 'x');
    EXPECT_EQ(narrowCut(4094, "%s", longText.c_str()).size(), 4094u);
    EXPECT_EQ(narrowCut(4094, "%s", "short"), "short");
    EXPECT_EQ(narrowCut(0, "abc%d", 1), "");
    // Padding counts towards the limit. The full text would be nine spaces and a 1, so the cut
    // leaves only spaces.
    EXPECT_EQ(narrowCut(3, "%10d", 1), "   ");
    // The cut can fall inside a number: the full text is ab123cd.
    EXPECT_EQ(narrowCut(4, "ab%dcd", 123), "ab12");
    EXPECT_EQ(narrowCut(5, "%e", 1.0), "1.000");
    // The two bytes of this character just fit. Unlike a precision, the limit may split a
    // character, as the next check shows.
    EXPECT_EQ(narrowCut(2, "%S", u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(narrowCut(1, "%S", u"\u00E9"), "\xC3");  // a unit cut, as the caller asked
    EXPECT_EQ(wideCut(5, u"%s", u"abcdefgh"), u"abcde");
    // Only the high half of the surrogate pair is left after the cut.
    EXPECT_EQ(wideCut(1, u"%s", u"\U0001F600"), std::u16string(1, u'\xD83D'));
    EXPECT_EQ(wideCut(kNoLimit, u"%s", u"abc"), u"abc");
}

} // namespace
} // namespace wqim
