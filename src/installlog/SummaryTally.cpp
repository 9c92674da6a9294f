#include "installlog/SummaryTally.h"

#include <iterator>

#include "logging/CredentialForms.h"
#include "platform/Unicode.h"
#include "util/Decimal.h"
#include "wqim.h"

namespace wqim {
namespace {

const std::u16string kLineEnd = u"\r\n";
const std::u16string kSummaryHeading =
    u"-------------------------------------- Summary --------------------------------------";
const std::u16string kClosingLine(85, u'-');
constexpr char16_t kContinued[] = u"Summary, continued";

static_assert(SummaryTally::kKeptMessageUnits + (std::size(kContinued) - 1) + 2 /* line end */ +
                      7 /* "FATAL: " */ == mira::kMessageLimit,
              "a kept line, led by its line end, fits a continuing record");

bool highSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

} // namespace

bool SummaryTally::counts(int32_t level) {
    return level == WQIM_LEVEL_FATAL || level == WQIM_LEVEL_ERROR || level == WQIM_LEVEL_WARN;
}

void SummaryTally::count(int32_t level, const std::u16string& shown) {
    if (!counts(level))
        return;
    Level& counted = level == WQIM_LEVEL_FATAL ? fatal_ : level == WQIM_LEVEL_ERROR ? error_ : warning_;
    if (counted.count < INT32_MAX)
        ++counted.count;
    std::u16string line = counted.prefix;
    std::size_t length = std::min(shown.size(), kKeptMessageUnits);
    if (length < shown.size() && length > 0 && highSurrogate(shown[length - 1]))
        --length;
    // Nor inside a line break that a tab continues: the entry would end in
    // a line end of its own.
    while (length < shown.size() && length > 0 && (shown[length - 1] == u'\r' || shown[length - 1] == u'\n'))
        --length;
    // Only the first lines are kept, so that what the summary repeats is the
    // start of the story and the count of the rest follows it.
    if (counted.untold > 0 || counted.lines.size() >= kKeptLines ||
        counted.keptUnits + line.size() + length > kKeptUnits) {
        ++counted.untold;
        return;
    }
    line.append(shown, 0, length);
    counted.keptUnits += line.size();
    counted.lines.push_back(std::move(line));
}

void SummaryTally::resetErrors() {
    error_.count = 0;
    error_.lines.clear();
    error_.keptUnits = 0;
    error_.untold = 0;
}

std::u16string SummaryTally::countLine() const {
    std::u16string text = u" - ";
    appendDecimal(text, fatal_.count);
    text += u" fatal error(s), ";
    appendDecimal(text, error_.count);
    text += u" error(s), ";
    appendDecimal(text, warning_.count);
    text += u" warnings(s) ";
    return text;
}

std::vector<std::u16string> SummaryTally::entries() const {
    std::vector<std::u16string> lines;
    for (const Level* level : {&fatal_, &error_, &warning_}) {
        for (const std::u16string& line : level->lines)
            lines.push_back(kLineEnd + line);
        if (level->untold > 0) {
            std::u16string rest = kLineEnd + level->prefix + u"\u2026 and ";
            appendDecimal(rest, level->untold);
            lines.push_back(rest + u" more");
        }
    }
    return lines;
}

void SummaryTally::appendBlock(std::string& text) const {
    std::u16string block = kLineEnd + kSummaryHeading + kLineEnd + countLine() + kLineEnd;
    for (const std::u16string& entry : entries())
        block += entry;
    block += kLineEnd + kClosingLine + kLineEnd;
    text += unicode::utf16ToUtf8(block);
}

std::vector<std::u16string> SummaryTally::blockRecords(const std::u16string& head) const {
    std::vector<std::u16string> records{head + kLineEnd + kSummaryHeading + kLineEnd + countLine() + kLineEnd};
    const auto add = [&records](const std::u16string& part) {
        if (records.back().size() + part.size() > mira::kMessageLimit)
            records.push_back(kContinued);
        records.back() += part;
    };
    for (const std::u16string& entry : entries())
        add(entry);
    add(kLineEnd + kClosingLine + kLineEnd);
    return records;
}

} // namespace wqim
