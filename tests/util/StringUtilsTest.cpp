/*
 * Checks the text conversion between UTF-16 and UTF-8 and the number formatting of StringUtils
 * with tables of inputs and exact results. Malformed text still converts, with U+FFFD in place of
 * the bad units, while a null pointer makes the call return false, log a warning and leave the
 * output alone. The table loops start each output with old text, so a result that was appended or
 * not written shows up.
 */
#include "util/StringUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "UtilityLogFixture.h"
#include "platform/Errors.h"
#include "util/Format.h"

namespace wqim {
namespace {

const std::u16string kReplacement(1, u'\uFFFD');

// Taking unsigned char lets the tables list values above 0x7F in braces, which would be a
// narrowing error for a signed char.
std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

using StringUtilsTest = test::UtilityLogFixture;

TEST_F(StringUtilsTest, WideToUtf8) {
    const char16_t embedded[] = u"ab\0cd";
    // U+1F600 is the pair D83D DE00; the last case holds it reversed, so neither half finds its
    // partner and two U+FFFD, six bytes, come out.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00E9", bytes({0xC3, 0xA9})},
        {u"\u20AC", bytes({0xE2, 0x82, 0xAC})},
        {u"\U0001F600", bytes({0xF0, 0x9F, 0x98, 0x80})},
        {embedded, "ab"},
        // Unpaired or misordered surrogates each become U+FFFD.
        {std::u16string(u"a") + char16_t(0xD800), "a" + bytes({0xEF, 0xBF, 0xBD})},
        {std::u16string(1, char16_t(0xDC00)) + u"b", bytes({0xEF, 0xBF, 0xBD}) + "b"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, bytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD})},
    };
    for (const auto& [wide, expected] : cases) {
        std::string utf8 = "old content";
        ASSERT_TRUE(StringUtils::convertNativeToUTF8(wide.c_str(), utf8));
        EXPECT_EQ(utf8, expected);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(StringUtilsTest, Utf8ToWide) {
    // One U+FFFD stands for the longest start of a valid sequence, or for a single byte that
    // starts none. E2 82 is a valid start and gives one; ED may not be followed by A0, so ED, A0
    // and 80 give three.
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"", u""},
        {bytes({0xC3, 0xA9}), u"\u00E9"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        {std::string("ab\0cd", 5), u"ab"},
        {"a" + bytes({0x80}) + "b", u"a" + kReplacement + u"b"},  // stray continuation byte
        {"a" + bytes({0xE2, 0x82}), u"a" + kReplacement},  // truncated at the end: one U+FFFD
        {bytes({0xE2, 0x82}) + "z", kReplacement + u"z"},
        {bytes({0xC0, 0xAF}), kReplacement + kReplacement},  // overlong
        {bytes({0xED, 0xA0, 0x80}), kReplacement + kReplacement + kReplacement},  // encoded surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), kReplacement + kReplacement + kReplacement + kReplacement},  // > U+10FFFF
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), u"\U0010FFFF"},
        {bytes({0xFF}), kReplacement},
    };
    for (const auto& [utf8, expected] : cases) {
        std::u16string wide = u"old content";
        // c_str() passes no length, so the five bytes of "ab\0cd" are read only up to the null.
        ASSERT_TRUE(StringUtils::convertUTF8ToNative(utf8.c_str(), wide));
        EXPECT_EQ(wide, expected) << "input of " << utf8.size() << " bytes";
    }
}

TEST_F(StringUtilsTest, WellFormedTextSurvivesTheRoundTrip) {
    const std::u16string original = u"x\u00E9\u4E2D\U0001F600\U0010FFFFy";
    std::string utf8;
    std::u16string back;
    ASSERT_TRUE(StringUtils::convertNativeToUTF8(original.c_str(), utf8));
    ASSERT_TRUE(StringUtils::convertUTF8ToNative(utf8.c_str(), back));
    EXPECT_EQ(back, original);
}

TEST_F(StringUtilsTest, MissingInputFailsWithOneWarningAndKeepsTheOutput) {
    const std::u16string code = formatWide(u"%d", static_cast<int>(platform::kErrorInvalidParameter));

    std::string utf8 = "kept";
    EXPECT_FALSE(StringUtils::convertNativeToUTF8(nullptr, utf8));
    EXPECT_EQ(utf8, "kept");
    std::u16string wide = u"kept";
    EXPECT_FALSE(StringUtils::convertUTF8ToNative(nullptr, wide));
    EXPECT_EQ(wide, u"kept");

    const auto lines = log.lines();
    // Stops the test here on a wrong count, since the indexing below needs both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, u"Failed to convert WideCharToMultiByte. ErrorCode::" + code);
    EXPECT_EQ(lines[1].message, u"Failed to convert MultiByteToWideChar. ErrorCode::" + code);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, WQIM_LEVEL_WARN);
        EXPECT_EQ(line.module, u"MIRAUtils");
        EXPECT_EQ(line.component, u"StringUtils");
    }
}

TEST(StringUtilsNumbers, IntegersInDecimal) {
    // INT_MIN has no positive counterpart in int, so this case catches code that negates before it
    // writes digits.
    EXPECT_EQ(StringUtils::intToNativeString(INT_MIN), u"-2147483648");
    EXPECT_EQ(StringUtils::intToNativeString(0), u"0");
    EXPECT_EQ(StringUtils::intToNativeString(INT_MAX), u"2147483647");

    const std::vector<std::pair<int64_t, std::u16string>> cases = {
        {5000000000, u"5000000000"},
        {-1, u"-1"},
        {INT64_MIN, u"-9223372036854775808"},
        {INT64_MAX, u"9223372036854775807"},
    };
    for (const auto& [value, expected] : cases) {
        std::u16string text = u"old";
        StringUtils::int64ToNativeString(value, text);
        EXPECT_EQ(text, expected);
    }
}

TEST(StringUtilsNumbers, DoublesInGeneralFormWithSixDigits) {
    // Six significant digits turn 33.33333 into 33.3333. The exponent form starts below 1e-4 and
    // at 1e6, so 0.0001 and 123456 stay plain while 0.00001 and 1e6 become 1e-05 and 1e+06.
    const std::vector<std::pair<double, std::u16string>> cases = {
        {0.5, u"0.5"},          {12.5, u"12.5"},       {100, u"100"},
        {33.33333, u"33.3333"}, {0.00001, u"1e-05"},   {2.5e6, u"2.5e+06"},
        {1e6, u"1e+06"},        {123456, u"123456"},   {0.0001, u"0.0001"},
        {-0.25, u"-0.25"},      {0, u"0"},             {1e300, u"1e+300"},
    };
    for (const auto& [value, expected] : cases) {
        std::u16string text = u"old";
        StringUtils::doubleToNativeString(value, text);
        EXPECT_EQ(text, expected) << value;
    }
}

} // namespace
} // namespace wqim
