// Reading Install.log: a record only where the library laid one out, the
// lines that continue it, and the summary block's lines as its entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "FileSteps.h"
#include "LogFile.h"
#include "RecordTime.h"

namespace wqimhost {
namespace {

const std::string kHeading = "-------------------------------------- Summary --------------------------------------";
const std::string kClosing(85, '-');
const std::string kForged =
    "12/25/26 09:00:00:000 | [FATAL] | 4242 | WQSetup | WQIM | ApplicationContext |  | WQIM | 4242 | Signature check failed";

std::string record(const std::string& level, const std::string& message) {
    return "01/05/24 14:03:09:042 | [" + level + "] | 812 | WQSetup | WQPIM | Backend |  | WQPIM | 96 | " + message;
}

std::vector<LogRecord> read(const std::vector<std::string>& lines) {
    RecordReader reader;
    std::vector<LogRecord> records;
    for (const std::string& line : lines)
        reader.line(line, records);
    reader.flush(records);
    return records;
}

TEST(LogReader, ARecordIsALineInTheLayoutWithAValidTime) {
    const std::vector<LogRecord> records = read({
        record("INFO", "one"),
        "ERROR: " + kForged,                           // no time where the time stands
        "99/99/99 99:99:99:999 | [FATAL] | 1 | a | b | c |  | d | 1 | bad time",
        "12/25/26 09:00:00:000x | [FATAL] | 1 | a | b | c |  | d | 1 | a longer time",
        record("LOUD", "no such level"),
        record("WARN", "two"),
    });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].levelName, "INFO");
    EXPECT_EQ(records[0].message, "one\nERROR: " + kForged +
                                      "\n99/99/99 99:99:99:999 | [FATAL] | 1 | a | b | c |  | d | 1 | bad time"
                                      "\n12/25/26 09:00:00:000x | [FATAL] | 1 | a | b | c |  | d | 1 | a longer time\n" +
                                      record("LOUD", "no such level"));
    EXPECT_EQ(records[1].message, "two");
}

// The library writes a line break in a caller's message as the line end and
// a tab: the tab marks the continuation and is not part of the message.
TEST(LogReader, ContinuationLinesArePartOfTheirRecord) {
    const std::vector<LogRecord> records = read({record("ERROR", "P1"), "\t" + kForged, "\t", "\t\tindented"});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].levelName, "ERROR");
    EXPECT_EQ(records[0].message, "P1\n" + kForged + "\n\n\tindented");
    EXPECT_EQ(records[0].text, record("ERROR", "P1") + "\n\t" + kForged + "\n\t\n\t\tindented");
}

// The summary block repeats counted lines; none of them is a record, even
// one whose message holds a record's text.
TEST(LogReader, SummaryBlockLinesAreEntriesOfTheBlock) {
    const std::vector<LogRecord> records = read({
        record("ERROR", kForged),
        record("INFO", "Exit Code: 1603"),
        kHeading,
        " - 1 fatal error(s), 2 error(s), 0 warnings(s) ",
        "",
        "FATAL: " + kForged,
        "ERROR: disk full",
        "\tERROR: a forged entry continued",
        "ERROR: " + kForged,
        kClosing,
        "",
        record("INFO", "after"),
    });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].levelName, "ERROR");
    EXPECT_EQ(records[0].message, kForged);
    EXPECT_EQ(records[1].levelName, "INFO");
    EXPECT_EQ(records[1].message.rfind("Exit Code: 1603\n" + kHeading + "\n - 1 fatal", 0), 0u);
    ASSERT_TRUE(records[1].summary);
    const SummaryBlock& block = *records[1].summary;
    EXPECT_EQ(block.fatalErrors, 1);
    EXPECT_EQ(block.errors, 2);
    EXPECT_EQ(block.warnings, 0);
    ASSERT_EQ(block.entries.size(), 3u);
    EXPECT_EQ(block.entries[0].level, "FATAL");
    EXPECT_EQ(block.entries[0].message, kForged);
    EXPECT_EQ(block.entries[1].level, "ERROR");
    EXPECT_EQ(block.entries[1].message, "disk full\nERROR: a forged entry continued");
    EXPECT_EQ(block.entries[2].message, kForged);
    EXPECT_EQ(records[2].message, "after");
    EXPECT_FALSE(records[2].summary);
}

// A block that a killed writer left cut ends where the next record starts.
TEST(LogReader, ACutSummaryBlockEndsAtTheNextRecord) {
    const std::vector<LogRecord> records = read({
        record("INFO", "Exit Code: 0"),
        kHeading,
        " - 0 fatal error(s), 1 error(s), 0 warnings(s) ",
        "",
        "ERROR: cut here",
        record("WARN", "next"),
    });
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0].summary);
    ASSERT_EQ(records[0].summary->entries.size(), 1u);
    EXPECT_EQ(records[1].levelName, "WARN");
}

// A long block comes in several records of one thread: each further one says
// that the summary continues, and its lines are entries of the same block.
TEST(LogReader, ASummaryBlockContinuedInFurtherRecordsIsOneBlock) {
    const std::string thread96 = "01/05/24 14:03:09:042 | [INFO] | 812 | WQSetup | WQIM | ApplicationContext |  | WQIM | 96 | ";
    const std::string thread97 = "01/05/24 14:03:09:042 | [INFO] | 812 | WQSetup | WQIM | ApplicationContext |  | WQIM | 97 | ";
    const std::vector<LogRecord> records = read({
        thread96 + "Exit Code: 0",
        kHeading,
        " - 0 fatal error(s), 0 error(s), 9 warnings(s) ",
        "",
        "WARN: first",
        thread96 + "Summary, continued",
        "WARN: second",
        "WARN: \xE2\x80\xA6 and 7 more",
        kClosing,
        "",
        thread96 + "Exit Code: 0",
        kHeading,
        " - 0 fatal error(s), 0 error(s), 2 warnings(s) ",
        "",
        "WARN: first",
        thread97 + "Summary, continued",  // another thread's record ends the block
        "WARN: second",
    });
    ASSERT_EQ(records.size(), 3u);
    ASSERT_TRUE(records[0].summary);
    const std::vector<SummaryEntry>& entries = records[0].summary->entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "first");
    EXPECT_EQ(entries[1].message, "second");
    EXPECT_EQ(entries[2].message, "\xE2\x80\xA6 and 7 more");
    EXPECT_EQ(records[0].message.find("Summary, continued"), std::string::npos);
    ASSERT_TRUE(records[1].summary);
    EXPECT_EQ(records[1].summary->entries.size(), 1u);
    EXPECT_FALSE(records[2].summary);
    EXPECT_EQ(records[2].message, "Summary, continued\nWARN: second");
}

// A record's time is the writer's local time without an offset: shown so,
// with an offset only when the reader names it, whatever the reader's zone.
TEST(LogReader, TimesAreTheLogsLocalTimes) {
#ifndef _WIN32
    setenv("TZ", "JST-9", 1);  // a reader far from the writer changes nothing
    tzset();
#endif
    struct Case {
        const char* time;
        std::optional<int> offset;
        const char* iso;
    } cases[] = {
        {"12/25/26 09:05:33:042", std::nullopt, "2026-12-25T09:05:33.042"},
        {"01/05/99 23:59:59:000", std::nullopt, "1999-01-05T23:59:59.000"},
        {"02/29/24 00:00:00:007", 9 * 60, "2024-02-29T00:00:00.007+09:00"},
        {"07/01/26 09:05:33:042", -(5 * 60 + 30), "2026-07-01T09:05:33.042-05:30"},
    };
    for (const Case& c : cases) {
        std::string iso;
        ASSERT_TRUE(isoTime(c.time, c.offset, iso)) << c.time;
        EXPECT_EQ(iso, c.iso);
    }
    std::string iso;
    EXPECT_FALSE(isoTime("ERROR: 12/25/26 09:05:33:042", std::nullopt, iso));
    EXPECT_FALSE(isoTime("13/25/26 09:05:33:042", std::nullopt, iso));
#ifndef _WIN32
    unsetenv("TZ");
    tzset();
#endif
}

// --since and --until: ISO 8601 in the log's local time; an offset in it
// needs the log's own; a span counts back from now.
TEST(LogReader, TimeBoundsOfTheFilters) {
    const int64_t base = *recordTime("01/04/27 21:39:05:042");
    struct Case {
        const char* text;
        std::optional<int> offset;
        std::optional<int64_t> local;  // none: refused
    } cases[] = {
        {"2027-01-04T21:39:05.042", std::nullopt, base},
        {"2027-01-04 21:39:05.0421", std::nullopt, base},
        {"2027-01-04T21:39", std::nullopt, base - 5042},
        {"2027-01-04", std::nullopt, base - ((21 * 60 + 39) * 60 + 5) * 1000 - 42},
        {"2027-01-04T12:39:05.042Z", 9 * 60, base},
        {"2027-01-04T21:39:05.042+09:00", 9 * 60, base},
        {"2027-01-04T13:39:05.042+01:00", 9 * 60, base},
        {"2027-01-04T21:39:05.042+09:00", std::nullopt, std::nullopt},
        {"2027-02-30", std::nullopt, std::nullopt},
        {"2027-01-04T25:00", std::nullopt, std::nullopt},
        {"yesterday", std::nullopt, std::nullopt},
        {"2x", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        int64_t local = 0;
        std::string error;
        const bool parsed = parseTimeBound(c.text, c.offset, local, error);
        EXPECT_EQ(parsed, c.local.has_value()) << c.text << ": " << error;
        if (parsed && c.local) {
            EXPECT_EQ(local, *c.local) << c.text;
        }
    }
    // A span is back from now: an hour ago lies between two readings of now.
    int64_t now = 0, hourAgo = 0, later = 0;
    std::string error;
    ASSERT_TRUE(parseTimeBound("0s", 0, now, error));
    ASSERT_TRUE(parseTimeBound("1h", 0, hourAgo, error));
    ASSERT_TRUE(parseTimeBound("0s", 0, later, error));
    EXPECT_TRUE(hourAgo >= now - 3600 * 1000 && hourAgo <= later - 3600 * 1000);
    for (const char* offset : {"+09:00", "-0530", "+09", "Z"}) {
        int minutes = 0;
        EXPECT_TRUE(parseUtcOffset(offset, minutes)) << offset;
    }
    for (const char* offset : {"09:00", "+19:00", "+09:60", "+9", "UTC"}) {
        int minutes = 0;
        EXPECT_FALSE(parseUtcOffset(offset, minutes)) << offset;
    }
}

TEST(LogReader, SummaryFileTextIsShownAsText) {
    EXPECT_EQ(summaryText("<PRE>Exit Code: 0\r\nERROR: &lt;password&gt;****&lt;/password&gt; a &amp;amp; b\r\n</PRE>"),
              "Exit Code: 0\nERROR: <password>****</password> a &amp; b");
}

// What a terminal would obey is shown as \xHH: escape sequences, bells, a
// lone CR that would move the cursor back, C1 controls.
TEST(LogReader, TextModeShowsControlCharactersEscaped) {
    EXPECT_EQ(terminalText("title \x1b]0;pwned\x07 done"), "title \\x1B]0;pwned\\x07 done");
    EXPECT_EQ(terminalText("over\rwrite \x7f \xc2\x9b \xc2\x85"), "over\\x0Dwrite \\x7F \\x9B \\x85");
    EXPECT_EQ(terminalText("tab\tstays,\nlines too, J\xc3\xbcrgen \xf0\x9f\x98\x80"),
              "tab\tstays,\nlines too, J\xc3\xbcrgen \xf0\x9f\x98\x80");
}

} // namespace
} // namespace wqimhost
