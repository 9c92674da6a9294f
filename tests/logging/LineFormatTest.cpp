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

    std::u16string line(LogLevel level, const std::u16string& message, TextOrigin origin = TextOrigin::kCaller) {
        const LineRecord record{0, level, u"812", u"WQSetup", u"WQSetup", u"", u"", u"", message, origin};
        return formatRecord(record, u" | ", defaultCredentialKeys(), recordTime);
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
    const LineRecord record{PinnedLineClock::nowMs(), 35, nullptr, u"S", nullptr, u"C", u"t1", nullptr, u"a|b"};
    const std::u16string result = formatRecord(record, u"|", defaultCredentialKeys(), recordTime);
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

TEST_F(LineFormatTest, MaskedMessageEndsTheLine) {
    EXPECT_EQ(text(line(kLevelDebug, u"<user>me</user> ok")),
              "03/07/24 09:05:33:042 | [DEBUG] | 812 | WQSetup | WQSetup |  |  |  | 96 | <user>****</user> ok");
}

// The record's own layout stays the only one in the file: a caller's line
// break continues with a tab in the message and shows as \x0D or \x0A in a
// column, while the
// library's own block (the summary record) keeps its lines and is not
// masked again.
TEST_F(LineFormatTest, CallerLineBreaksContinueWithATabTheLibrarysOwnStay) {
    const std::string prefix = "03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | ";
    EXPECT_EQ(text(line(kLevelInfo, u"a\r\n03/07/24 09:05:33:042 | [FATAL] | b")),
              prefix + "a\r\n\t03/07/24 09:05:33:042 | [FATAL] | b");
    EXPECT_EQ(text(line(kLevelInfo, u"Exit Code: 0\r\nERROR: <password>****\r\n", TextOrigin::kLibrary)),
              prefix + "Exit Code: 0\r\nERROR: <password>****\r\n");
    EXPECT_EQ(text(line(kLevelInfo, u"own \x1b[2J", TextOrigin::kLibrary)), prefix + "own \\x1B[2J");

    const LineRecord record{0, kLevelWarn, u"812", u"WQSetup", u"M\rN", u"C\nD", u"x\r\ny", nullptr, u"m"};
    EXPECT_EQ(text(formatRecord(record, u" | ", defaultCredentialKeys(), recordTime)),
              "03/07/24 09:05:33:042 | [WARN] | 812 | WQSetup | M\\x0DN | C\\x0AD | x\\x0D\\x0Ay |  | 96 | m");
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
