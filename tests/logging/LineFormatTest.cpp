#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "PinnedClocks.h"
#include "logging/LineFormat.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

using wqim::test::localMs;
using wqim::test::PinnedLineClock;

std::string text(const std::u16string& value) { return wqim::unicode::utf16ToUtf8(value); }

class LineFormatTest : public ::testing::Test {
protected:

    std::u16string line(LogLevel level, const std::u16string& message) {
        return formatRecord(0, level, u"812", u"WQSetup", u"WQSetup", u"", u"", u"", message, u" | ",
                            defaultCredentialKeys(), recordTime);
    }
    int64_t recordTime = 0;
    PinnedLineClock clock;
};

TEST_F(LineFormatTest, RecordBecomesTheDocumentedLine) {
    EXPECT_EQ(text(line(kLevelInfo, u"ready")),
              "03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | ready");
    EXPECT_EQ(recordTime, static_cast<int64_t>(PinnedLineClock::nowMs() / 1000));
}

TEST_F(LineFormatTest, AbsentColumnsAndOtherSeparators) {
    const std::u16string result = formatRecord(PinnedLineClock::nowMs(), 35, nullptr, u"S", nullptr, u"C", u"t1", nullptr,
                                               u"a|b", u"|", defaultCredentialKeys(), recordTime);
    EXPECT_EQ(text(result), "03/07/24 09:05:33:042|[ALL]||S||C|t1||96|a|b");
}

TEST_F(LineFormatTest, MillisecondsAlwaysShowThreeDigits) {
    const struct {
        int ms;
        const char* expected;
    } cases[] = {{5, "03/07/24 09:05:33:005"}, {0, "03/07/24 09:05:33:000"}, {999, "03/07/24 09:05:33:999"}};
    for (const auto& c : cases) {
        const uint64_t timeMs = localMs(2024, 3, 7, 9, 5, 33, c.ms);
        EXPECT_EQ(text(timePrefix(timeMs, recordTime)), c.expected);
        EXPECT_EQ(recordTime, static_cast<int64_t>(timeMs / 1000));
    }
    // Other fields keep two digits too: 24-hour time, padded day and month.
    EXPECT_EQ(text(timePrefix(localMs(2031, 11, 1, 23, 0, 9, 70), recordTime)), "11/01/31 23:00:09:070");
}

TEST(LineLevelTest, LevelNames) {
    const std::pair<LogLevel, const char16_t*> cases[] = {
        {10, u"TRACE"}, {20, u"DEBUG"}, {30, u"INFO"}, {40, u"WARN"}, {50, u"ERROR"}, {60, u"FATAL"},
        {70, u"NONE"},  {0, u"ALL"},    {35, u"ALL"},  {80, u"ALL"},  {-1, u"ALL"},   {-2147483647 - 1, u"ALL"}};
    for (const auto& [level, name] : cases)
        EXPECT_EQ(std::u16string(levelName(level)), name) << level;
}

TEST_F(LineFormatTest, SignedTokenReplacesTheMessageAndShowsAsWarning) {
    const std::string prefix = "03/07/24 09:05:33:042 | ";
    const std::string columns = " | 812 | WQSetup | WQSetup |  |  |  | 96 | ";
    const struct {
        LogLevel level;
        const char16_t* message;
        std::string expected;
    } cases[] = {
        {kLevelError, u"token eyJhbGci.eyJzdWIi.c2ln", prefix + "[WARN]" + columns + "Found access/device token. Log skipped."},
        {kLevelInfo, u"eyJ <password>p</password> x.eyJ", prefix + "[WARN]" + columns + "Found access/device token. Log skipped."},
        {kLevelError, u"only a.eyJ inside", prefix + "[ERROR]" + columns + "only a.eyJ inside"},
        {kLevelError, u"a.eyJb eyJc", prefix + "[ERROR]" + columns + "a.eyJb eyJc"},
        {kLevelInfo, u"eyJ and no dot", prefix + "[INFO]" + columns + "eyJ and no dot"},
        {kLevelInfo, u"EYJa.EYJb", prefix + "[INFO]" + columns + "EYJa.EYJb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(line(c.level, c.message)), c.expected) << text(c.message);
}

TEST(MaskCredentialsTest, ValuesOfCredentialElementsBecomeFourAsterisks) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a <proxy-password>s3cr3t! long value</proxy-password> b", u"a <proxy-password>****</proxy-password> b"},
        {u"<password>x</password>", u"<password>****</password>"},
        {u"<PASSWORD>x</PASSWORD>", u"<PASSWORD>****</PASSWORD>"},
        {u"<PassWord>x</passWORD>", u"<PassWord>****</passWORD>"},
        {u"<user></user>", u"<user></user>"},
        {u"<username>bob</username>", u"<username>****</username>"},
        {u"<proxyuser>u</proxyuser><proxypassword>p</proxypassword>",
         u"<proxyuser>****</proxyuser><proxypassword>****</proxypassword>"},
        {u"</password> before <password>x</password>", u"</password> before <password>****</password>"},
        {u"<password>no closing tag", u"<password>no closing tag"},
        {u"<user>a<b>c</b></user>", u"<user>****</user>"},
        {u"<userid>7</userid><users>8</users><host>h</host>", u"<userid>7</userid><users>8</users><host>h</host>"},
        // Every element of a key, not only the first one.
        {u"<user>a</user><user>b</user>", u"<user>****</user><user>****</user>"},
        {u"<user></user> <USER>b</USER>", u"<user></user> <USER>****</USER>"},
        {u"<proxyUserName>a</proxyUserName> and <proxyusername>bb</proxyusername>",
         u"<proxyUserName>****</proxyUserName> and <proxyusername>****</proxyusername>"},
        // Opening tags with attributes.
        {u"<password type=\"plain\">x</password>", u"<password type=\"plain\">****</password>"},
        {u"<Password\ttype='a' >x</Password>", u"<Password\ttype='a' >****</Password>"},
        {u"<password type=\"a\"/> <password>x</password>", u"<password type=\"a\"/> <password>****</password>"},
        {u"<password type=\"a\"></password>", u"<password type=\"a\"></password>"},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(text(maskCredentials(message, defaultCredentialKeys())), text(expected)) << text(message);
}

TEST(MaskCredentialsTest, LongMarkupKeepsEveryValueMasked) {
    std::u16string message, expected;
    for (int i = 0; i < 40; ++i) {
        message += u"<b>x</b><user>u" + std::u16string(i, u'v') + u"</user>";
        expected += u"<b>x</b><user>****</user>";
    }
    EXPECT_EQ(text(maskCredentials(message, defaultCredentialKeys())), text(expected));
}

TEST_F(LineFormatTest, MaskedMessageEndsTheLine) {
    EXPECT_EQ(text(line(kLevelDebug, u"<user>me</user> ok")),
              "03/07/24 09:05:33:042 | [DEBUG] | 812 | WQSetup | WQSetup |  |  |  | 96 | <user>****</user> ok");
}

TEST(ThreadIdTextTest, IsTheCallingThreadsId) {
    std::u16string mine = threadIdText();
    std::u16string theirs;
    std::thread([&theirs] { theirs = threadIdText(); }).join();
    EXPECT_EQ(text(mine), std::to_string(wqim::platform::currentThreadId()));
    EXPECT_NE(mine, theirs);
}

} // namespace
} // namespace mira
