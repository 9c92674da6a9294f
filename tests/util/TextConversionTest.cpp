// The one conversion of terminated texts and the one decimal form of
// integers, as the logging framework uses them: without a report a failure
// is silent.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/Unicode.h"
#include "util/Decimal.h"

namespace wqim {
namespace {

TEST(TextConversionTest, WideToUtf8) {
    // The third text covers sequences of two, three and four bytes: nine bytes from four UTF-16
    // units, as U+1F600 takes a surrogate pair.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"Install.log", "Install.log"},
        {u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {u"a\xD800z", "a\xEF\xBF\xBDz"},  // an unpaired surrogate
    };
    for (const auto& [wide, utf8] : cases) {
        std::string out = "old";
        // No report is passed here; a bad surrogate is replaced and still counts as success.
        EXPECT_TRUE(unicode::toUtf8(wide.c_str(), out));
        EXPECT_EQ(out, utf8);
    }
}

TEST(TextConversionTest, Utf8ToWide) {
    // FF can start no sequence and E2 82 is cut short; both give a single U+FFFD, and the text
    // around them is kept.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600"},
        {"a\xFFz", u"a\uFFFDz"},
        {"cut \xE2\x82", u"cut \uFFFD"},
    };
    for (const auto& [utf8, wide] : cases) {
        std::u16string out = u"old";
        EXPECT_TRUE(unicode::toUtf16(utf8.c_str(), out));
        EXPECT_EQ(out, wide);
    }
}

std::vector<unicode::ConversionFailure> reported;
// A plain function carries no state of its own, so it collects into the variable above, which the
// test clears before it counts.
void report(unicode::ConversionFailure failure) { reported.push_back(failure); }

TEST(TextConversionTest, NullInputFailsAndLeavesTheOutput) {
    std::string narrow = "kept";
    std::u16string wide = u"kept";
    EXPECT_FALSE(unicode::toUtf8(nullptr, narrow));
    EXPECT_FALSE(unicode::toUtf16(nullptr, wide));
    EXPECT_EQ(narrow, "kept");
    EXPECT_EQ(wide, u"kept");

    reported.clear();
    EXPECT_FALSE(unicode::toUtf8(nullptr, narrow, report));
    EXPECT_FALSE(unicode::toUtf16(nullptr, wide, report));
    // Each of the two calls reports once, with the same reason, in addition to returning false.
    EXPECT_EQ(reported, (std::vector<unicode::ConversionFailure>(2, unicode::ConversionFailure::kNoInput)));
}

TEST(TextConversionTest, IntegersInDecimal) {
    // UINT32_MAX reaches the function as a positive 64-bit value; narrowed to 32 signed bits it
    // would print as -1.
    const std::pair<int64_t, std::u16string> cases[] = {
        {0, u"0"},           {7, u"7"},
        {-1, u"-1"},         {4120, u"4120"},
        {INT32_MAX, u"2147483647"},
        {INT32_MIN, u"-2147483648"},
        {UINT32_MAX, u"4294967295"},  // a thread or process id
        {INT64_MIN, u"-9223372036854775808"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(decimalText(value), expected) << value;
}

} // namespace
} // namespace wqim
