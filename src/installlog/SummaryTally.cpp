#include "installlog/SummaryTally.h"

#include "platform/Unicode.h"
#include "util/Decimal.h"
#include "wqim.h"

namespace wqim {
namespace {

const char16_t kLineEnd[] = u"\r\n";
const char16_t kSummaryHeading[] =
    u"-------------------------------------- Summary --------------------------------------";
const char16_t kClosingLine[] =
    u"-------------------------------------------------------------------------------------";

} // namespace

bool SummaryTally::counts(int32_t level) {
    return level == WQIM_LEVEL_FATAL || level == WQIM_LEVEL_ERROR || level == WQIM_LEVEL_WARN;
}

void SummaryTally::count(int32_t level, const std::u16string& shown) {
    if (!counts(level))
        return;
    Level* counted = level == WQIM_LEVEL_FATAL ? &fatal_ : level == WQIM_LEVEL_ERROR ? &error_ : &warning_;
    counted->lines.push_back(counted->prefix + shown);
    ++counted->count;
}

void SummaryTally::resetErrors() {
    error_.count = 0;
    error_.lines.clear();
}

void SummaryTally::appendBlock(std::u16string& text) const {
    text.append(kLineEnd).append(kSummaryHeading).append(kLineEnd);
    text.append(u" - ");
    appendDecimal(text, fatal_.count);
    text.append(u" fatal error(s), ");
    appendDecimal(text, error_.count);
    text.append(u" error(s), ");
    appendDecimal(text, warning_.count);
    text.append(u" warnings(s) ").append(kLineEnd);
    for (const Level* level : {&fatal_, &error_, &warning_}) {
        for (const std::u16string& line : level->lines)
            text.append(kLineEnd).append(line);
    }
    text.append(kLineEnd).append(kClosingLine).append(kLineEnd);
}

void SummaryTally::appendBlock(std::string& text) const {
    std::u16string block;
    appendBlock(block);
    text += unicode::utf16ToUtf8(block);
}

std::vector<std::u16string> SummaryTally::blockRecords(const std::u16string& head) const {
    std::u16string text = head;
    appendBlock(text);
    return {text};
}

} // namespace wqim
