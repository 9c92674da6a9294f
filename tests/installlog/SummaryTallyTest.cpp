// The tally behind the summary block: what a flood of counted lines keeps,
// and the records that write the block into a log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "installlog/SummaryTally.h"
#include "logging/CredentialForms.h"
#include "platform/Unicode.h"
#include "wqim.h"

namespace wqim {
namespace {

// "<label> <n> " and filler to length: every line its own.
std::u16string numbered(const char16_t* label, int n, std::size_t length) {
    std::u16string text = label + (u" " + unicode::utf8ToUtf16(std::to_string(n))) + u" ";
    text.resize(std::max(length, text.size()), u'x');
    return text;
}

std::string blockOf(const SummaryTally& tally) {
    std::string text;
    tally.appendBlock(text);
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The counted lines of a level that the block repeats, the first ones in
// order, and the count of the rest after them.
void expectFirstKeptAndRestCounted(const std::string& block, const std::string& prefix, const char16_t* label,
                                   int counted) {
    const std::string entry = "\r\n" + prefix + unicode::utf16ToUtf8(label) + " ";
    const int kept = static_cast<int>(occurrences(block, entry));
    ASSERT_GT(kept, 0) << prefix;
    ASSERT_LT(kept, counted) << prefix;
    for (int i = 0; i < kept; ++i)
        EXPECT_NE(block.find(entry + std::to_string(i) + " "), std::string::npos) << prefix << i;
    const std::string rest = "\r\n" + prefix + "\xE2\x80\xA6 and " + std::to_string(counted - kept) + " more\r\n";
    EXPECT_NE(block.find(rest), std::string::npos) << prefix << kept;
}

// A backend that floods one level neither crowds out the other levels nor
// grows the tally without bound: the first lines are kept, the rest counted.
TEST(SummaryTally, AFloodKeepsItsFirstLinesAndCountsTheRest) {
    const struct {
        int warnings;
        std::size_t length;
    } floods[] = {{8000, 2000}, {20000, 10}, {3000, 4000}};
    for (const auto& flood : floods) {
        SummaryTally tally;
        for (int i = 0; i < flood.warnings; ++i)
            tally.count(WQIM_LEVEL_WARN, numbered(u"warning", i, flood.length));
        tally.count(WQIM_LEVEL_FATAL, u"disk gone");
        tally.count(WQIM_LEVEL_ERROR, u"copy failed");
        tally.count(WQIM_LEVEL_INFO, u"not counted");
        const std::string block = blockOf(tally);
        EXPECT_LT(block.size(), 1024u * 1024u) << flood.warnings;
        EXPECT_NE(block.find(" - 1 fatal error(s), 1 error(s), " + std::to_string(flood.warnings) + " warnings(s) "),
                  std::string::npos);
        EXPECT_NE(block.find("\r\nFATAL: disk gone\r\nERROR: copy failed\r\nWARN: warning 0 "), std::string::npos);
        expectFirstKeptAndRestCounted(block, "WARN: ", u"warning", flood.warnings);
        EXPECT_EQ(block.find("not counted"), std::string::npos);
    }
}

TEST(SummaryTally, EachLevelIsBoundOnItsOwnAndRetryForgetsTheErrorsRest) {
    SummaryTally tally;
    for (int i = 0; i < 5000; ++i) {
        tally.count(WQIM_LEVEL_FATAL, numbered(u"fatal", i, 300));
        tally.count(WQIM_LEVEL_ERROR, numbered(u"error", i, 300));
        tally.count(WQIM_LEVEL_WARN, numbered(u"warning", i, 300));
    }
    std::string block = blockOf(tally);
    expectFirstKeptAndRestCounted(block, "FATAL: ", u"fatal", 5000);
    expectFirstKeptAndRestCounted(block, "ERROR: ", u"error", 5000);
    expectFirstKeptAndRestCounted(block, "WARN: ", u"warning", 5000);

    tally.resetErrors();
    tally.count(WQIM_LEVEL_ERROR, u"after the retry");
    block = blockOf(tally);
    EXPECT_NE(block.find(" - 5000 fatal error(s), 1 error(s), 5000 warnings(s) "), std::string::npos);
    EXPECT_EQ(occurrences(block, "\r\nERROR: "), 1u);
    EXPECT_NE(block.find("\r\nERROR: after the retry\r\nWARN: warning 0 "), std::string::npos);
}

// The records' texts, each within the limit of a record, are the exit-code
// line and the block: the first record begins with them, and each further one
// carries a line of its own before the block's next lines.
TEST(SummaryTally, TheBlockIsWrittenAsRecordsWithinTheLimit) {
    const struct {
        int lines;
        std::size_t length;
    } tallies[] = {{0, 0}, {3, 20}, {8000, 2000}, {200, 5000}, {20000, 10}};
    for (const auto& t : tallies) {
        SummaryTally tally;
        for (int i = 0; i < t.lines; ++i) {
            tally.count(WQIM_LEVEL_ERROR, numbered(u"error", i, t.length));
            tally.count(WQIM_LEVEL_WARN, numbered(u"warning", i, t.length));
        }
        const std::vector<std::u16string> records = tally.blockRecords(u"Exit Code: 1603");
        ASSERT_FALSE(records.empty());
        std::u16string joined;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_LE(records[i].size(), mira::kMessageLimit) << t.lines << " record " << i;
            const std::size_t from = i == 0 ? 0 : records[i].find(u"\r\n");
            ASSERT_NE(from, std::u16string::npos);
            joined += records[i].substr(from);
        }
        EXPECT_EQ(unicode::utf16ToUtf8(joined), "Exit Code: 1603" + blockOf(tally)) << t.lines;
        if (t.lines <= 3)
            EXPECT_EQ(records.size(), 1u) << "a small block stays one record";
    }
}

// A counted line longer than a record can hold is cut where it still fits
// one with its level, never in a surrogate pair.
TEST(SummaryTally, ALongLineIsCutToFitARecord) {
    std::u16string pairs;
    for (int i = 0; i < 2500; ++i)
        pairs += u"\U0001F600";
    for (const std::u16string& tail : {std::u16string(5000, u'x'), pairs, u"y" + pairs}) {
        SummaryTally tally;
        tally.count(WQIM_LEVEL_FATAL, u"long " + tail);
        const std::vector<std::u16string> records = tally.blockRecords(u"Exit Code: 0");
        for (const std::u16string& record : records)
            EXPECT_LE(record.size(), mira::kMessageLimit);
        const std::string block = blockOf(tally);
        const std::size_t at = block.find("\r\nFATAL: long ");
        ASSERT_NE(at, std::string::npos);
        const std::string line = block.substr(at + 2, block.find("\r\n", at + 2) - at - 2);
        const std::u16string shown = unicode::utf8ToUtf16(line);
        EXPECT_GT(shown.size(), 4000u);
        EXPECT_EQ(shown, (u"FATAL: long " + tail).substr(0, shown.size())) << "cut in a pair";
    }
}

// Nor inside a line break of the caller's that the line continues: its
// entry never ends in a line end without the tab that continues it.
TEST(SummaryTally, ACutLineEndsOutsideAContinuation) {
    for (std::size_t shift = 0; shift < 5; ++shift) {
        std::u16string shown = u"cut" + std::u16string(shift, u'x');
        while (shown.size() < 5000)
            shown += u"\r\n\t>o";
        SummaryTally tally;
        tally.count(WQIM_LEVEL_ERROR, shown);
        const std::string block = blockOf(tally);
        const std::size_t at = block.find("\r\nERROR: cut");
        const std::size_t closing = block.rfind("\r\n" + std::string(85, '-'));
        ASSERT_NE(at, std::string::npos);
        ASSERT_NE(closing, std::string::npos);
        const std::string entry = block.substr(at + 2, closing - at - 2);
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (entry[i] == '\r')
                EXPECT_EQ(entry.substr(i, 3), "\r\n\t") << shift << " at " << i << " of " << entry.size();
            if (entry[i] == '\n')
                EXPECT_TRUE(i > 0 && entry[i - 1] == '\r') << shift << " at " << i;
        }
    }
}

} // namespace
} // namespace wqim
