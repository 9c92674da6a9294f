/*
 * Checks conversions between UTF-8 and UTF-16 and from integers to text against fixed tables, with
 * malformed input expected to convert rather than fail.
 */
#include <gtest/gtest.h>

#include <climits>

#include "logfiles/TextConversion.h"

namespace mira {
namespace {

TEST(TextConversionTest, WideToUtf8) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"Install.log", "Install.log"},
        {u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {u"a\xD800z", "a\xEF\xBF\xBDz"},  // an unpaired surrogate
    };
    for (const auto& [wide, utf8] : cases) {
        // The old text shows that a conversion replaces the output instead of appending, and that
        // empty input clears it.
        std::string out = "old";
        EXPECT_TRUE(wideToUtf8(wide.c_str(), out));
        EXPECT_EQ(out, utf8);
    }
}

TEST(TextConversionTest, Utf8ToWide) {
    // Bad bytes still return true: FF becomes one U+FFFD, and the cut-off pair E2 82 becomes one
    // in total, not one per byte.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600"},
        {"a\xFFz", u"a\uFFFDz"},
        {"cut \xE2\x82", u"cut \uFFFD"},
    };
    for (const auto& [utf8, wide] : cases) {
        std::u16string out = u"old";
        EXPECT_TRUE(utf8ToWide(utf8.c_str(), out));
        EXPECT_EQ(out, wide);
    }
}

// Null is told apart from an empty string, which succeeds and empties the output.
TEST(TextConversionTest, NullInputFailsAndLeavesTheOutput) {
    std::string narrow = "kept";
    std::u16string wide = u"kept";
    EXPECT_FALSE(wideToUtf8(nullptr, narrow));
    EXPECT_FALSE(utf8ToWide(nullptr, wide));
    EXPECT_EQ(narrow, "kept");
    EXPECT_EQ(wide, u"kept");
}

TEST(TextConversionTest, IntToText) {
    // INT32_MIN has no positive int32_t counterpart, so negating it before taking digits would
    // overflow.
    const std::pair<int32_t, std::u16string> cases[] = {
        {0, u"0"}, {7, u"7"}, {-1, u"-1"}, {4120, u"4120"}, {INT32_MAX, u"2147483647"}, {INT32_MIN, u"-2147483648"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(intToText(value), expected) << value;
}

} // namespace
} // namespace mira
