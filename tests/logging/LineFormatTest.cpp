#include <gtest/gtest.h>

#include <cstdarg>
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

// Process, source, module and component, in that order. The empty component keeps its place
// between two separators, so expected lines show blank columns in a row.
const RecordColumns kColumns{u"812", u"WQSetup", u"WQSetup", u""};

// The line of a record whose message is a caller's (given with "%s" and
// the text as its argument) or the library's own (taken literally).
std::u16string callerLine(LogLevel level, const RecordColumns& columns, const char16_t* tag1, const char16_t* format,
                          ...) {
    va_list args;
    va_start(args, format);
    const LogRecord record(level, columns, RecordText<char16_t>{tag1, nullptr, format, &args});
    std::u16string line(record.line());
    va_end(args);
    return line;
}

class LineFormatTest : public ::testing::Test {
protected:
    std::u16string line(LogLevel level, const std::u16string& message, TextOrigin origin = TextOrigin::kCaller) {
        if (origin == TextOrigin::kCaller)
            return callerLine(level, kColumns, u"", u"%s", message.c_str());
        const LogRecord record(level, kColumns, RecordText<char16_t>{u"", u"", message.c_str(), nullptr});
        return std::u16string(record.line());
    }
    PinnedLineClock clock;
};

TEST_F(LineFormatTest, RecordBecomesTheDocumentedLine) {
    const LogRecord record(kLevelInfo, kColumns, RecordText<char16_t>{u"", u"", u"ready", nullptr});
    EXPECT_EQ(text(std::u16string(record.line())),
              "03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | ready");
    EXPECT_EQ(record.lineWithEnd(), std::u16string(record.line()) + u"\r\n");
    EXPECT_EQ(record.seconds(), static_cast<int64_t>(PinnedLineClock::nowMs() / 1000));
}

TEST_F(LineFormatTest, AbsentColumnsAndOtherSeparators) {
    const LogRecord record(35, {nullptr, u"S", nullptr, u"C"}, RecordText<char16_t>{u"t1", nullptr, u"a|b", nullptr},
                           PinnedLineClock::nowMs());
    EXPECT_EQ(text(record.lineWith(u"|")), "03/07/24 09:05:33:042|[ALL]||S||C|t1||96|a|b");
}

// Laid out once: every target of a record reads the line laid out where
// the record was made, and a narrow record meets the wide one at its line.
// Columns laid out beforehand are taken as they are.
TEST_F(LineFormatTest, ARecordIsLaidOutOnceAndBothWidthsMeet) {
    const LogRecord wide(kLevelInfo, kColumns, RecordText<char16_t>{u"té", u"", u"café", nullptr});
    const LogRecord narrow(kLevelInfo, kColumns, RecordText<char>{"t\xC3\xA9", "", "caf\xC3\xA9", nullptr});
    const std::u16string_view first = wide.line();
    EXPECT_EQ(wide.line().data(), first.data());
    EXPECT_EQ(narrow.line(), first);
    EXPECT_EQ(wide.lineWith(u"|"), u"03/07/24 09:05:33:042|[INFO]|812|WQSetup|WQSetup||t\u00E9||96|caf\u00E9");

    const std::u16string laidOut = layOutColumns(kColumns);
    RecordColumns prepared = kColumns;
    prepared.laidOut = &laidOut;
    const LogRecord fromPrepared(kLevelInfo, prepared, RecordText<char16_t>{u"té", u"", u"café", nullptr});
    EXPECT_EQ(fromPrepared.line(), first);
}

template <typename Char> std::u16string lineOf(const Char* format, ...) {
    va_list args;
    va_start(args, format);
    const LogRecord record(kLevelInfo, kColumns, RecordText<Char>{nullptr, nullptr, format, &args});
    va_end(args);
    return std::u16string(record.line());
}

// A message that is one string argument is taken as it stands, without the
// formatter: the line is the formatter's, to the unit.
TEST_F(LineFormatTest, BareStringMessageIsTheFormattersLine) {
    const std::u16string longText = std::u16string(4093, u'x') + u"\U0001F600" + u"tail";
    const char16_t* wide[] = {u"plain", u"", nullptr, longText.c_str(), u"a\r\nb <password>p</password>"};
    for (const char16_t* argument : wide)
        EXPECT_EQ(lineOf(u"%s", argument), lineOf(u"%s%s", argument, u"")) << (argument ? text(argument) : "null");
    const std::string longNarrow = std::string(4093, 'x') + "\xC3\xA9 tail";
    const char* narrow[] = {"plain", "", nullptr, longNarrow.c_str(), "bad \xC3 utf-8"};
    for (const char* argument : narrow)
        EXPECT_EQ(lineOf("%s", argument), lineOf("%s%s", argument, "")) << (argument ? argument : "null");
}

TEST_F(LineFormatTest, MillisecondsAlwaysShowThreeDigits) {
    const struct {
        int ms;
        const char* expected;
    } cases[] = {{5, "03/07/24 09:05:33:005"}, {0, "03/07/24 09:05:33:000"}, {999, "03/07/24 09:05:33:999"}};
    int64_t recordTime = 0;
    for (const auto& c : cases) {
        // timePrefix returns the text and also stores the time in whole seconds through its second
        // argument, so recordTime is read only after the call.
        const uint64_t timeMs = localMs(2024, 3, 7, 9, 5, 33, c.ms);
        EXPECT_EQ(text(timePrefix(timeMs, recordTime)), c.expected);
        EXPECT_EQ(recordTime, static_cast<int64_t>(timeMs / 1000));
    }
    // Other fields keep two digits too: 24-hour time, padded day and month.
    EXPECT_EQ(text(timePrefix(localMs(2031, 11, 1, 23, 0, 9, 70), recordTime)), "11/01/31 23:00:09:070");
}

TEST(LineLevelTest, LevelNames) {
    // Only the exact values 10 to 70 in steps of ten have names of their own; 0, values between or
    // beyond them and negative ones give ALL. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int.
    const std::pair<LogLevel, const char16_t*> cases[] = {
        {10, u"TRACE"}, {20, u"DEBUG"}, {30, u"INFO"}, {40, u"WARN"}, {50, u"ERROR"}, {60, u"FATAL"},
        {70, u"NONE"},  {0, u"ALL"},    {35, u"ALL"},  {80, u"ALL"},  {-1, u"ALL"},   {-2147483647 - 1, u"ALL"}};
    for (const auto& [level, name] : cases)
        EXPECT_EQ(std::u16string(levelName(level)), name) << level;
}

TEST_F(LineFormatTest, SignedTokenReplacesTheMessageAndShowsAsWarning) {
    const std::string prefix = "03/07/24 09:05:33:042 | ";
    const std::string columns = " | 812 | WQSetup | WQSetup |  |  |  | 96 | ";
    // The rows fit one rule: "eyJ" with ".eyJ" somewhere after it, in exactly these letter cases.
    // "a.eyJb eyJc" has both pieces in the wrong order and stays. The notice shows as WARN whether
    // the record was an error or an info.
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
    // Only the text between the tags is replaced, and unlike the token notice, masking leaves the
    // level alone.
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
    // In a caller's message an unclosed <password> is masked to the end of the text, so the line
    // end that survives here shows that the block was left alone.
    EXPECT_EQ(text(line(kLevelInfo, u"Exit Code: 0\r\nERROR: <password>****\r\n", TextOrigin::kLibrary)),
              prefix + "Exit Code: 0\r\nERROR: <password>****\r\n");
    // Line breaks are kept in the library's text, but another control character is not: 0x1B comes
    // out as the four visible characters \x1B.
    EXPECT_EQ(text(line(kLevelInfo, u"own \x1b[2J", TextOrigin::kLibrary)), prefix + "own \\x1B[2J");

    // Each CR and LF is escaped on its own, so the pair in the tag gives \x0D\x0A and the record
    // stays on one line.
    EXPECT_EQ(text(callerLine(kLevelWarn, {u"812", u"WQSetup", u"M\rN", u"C\nD"}, u"x\r\ny", u"m")),
              "03/07/24 09:05:33:042 | [WARN] | 812 | WQSetup | M\\x0DN | C\\x0AD | x\\x0D\\x0Ay |  | 96 | m");
}

TEST(ThreadIdTextTest, IsTheCallingThreadsId) {
    std::u16string mine = threadIdText();
    std::u16string theirs;
    // join() ends the only writer of theirs before it is read, so no lock is needed. The test's
    // own thread is still running, so its id cannot have been reused for the second thread.
    std::thread([&theirs] { theirs = threadIdText(); }).join();
    EXPECT_EQ(text(mine), std::to_string(wqim::platform::currentThreadId()));
    EXPECT_NE(mine, theirs);
}

} // namespace
} // namespace mira
