#include "logging/LogRecord.h"

#include <cstring>

#include "logging/CredentialForms.h"
#include "logging/LineFormat.h"
#include "platform/Unicode.h"
#include "util/Format.h"

namespace mira {
namespace {

// A message that is one string argument and nothing else, the usual way a
// caller's text comes in, is that text: the formatter would copy it as it is.
template <typename Char> bool isBareString(const Char* format) {
    return format && format[0] == '%' && format[1] == 's' && format[2] == 0;
}

// The caller's text up to its terminator, cut after limit units.
std::size_t boundedLength(const char16_t* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

} // namespace

LogRecord::LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char16_t>& text, uint64_t timeMs)
    : level_(level), columns_(columns), narrow_(false), hasArguments_(text.args != nullptr) {
    tag1_ = text.tag1 ? text.tag1 : u"";
    tag2_ = text.tag2 ? text.tag2 : u"";
    if (!text.args) {
        message_ = text.format ? text.format : u"";
    } else if (isBareString(text.format)) {
        va_list args;
        va_copy(args, *text.args);
        const char16_t* argument = va_arg(args, const char16_t*);
        va_end(args);
        if (!argument)
            argument = u"(null)";
        message_ = std::u16string_view(argument, boundedLength(argument, kMessageLimit));
    } else {
        wqim::formatWideV(expanded_, text.format, *text.args, kMessageLimit);
        message_ = expanded_;
    }
    finish(columns, timeMs);
}

LogRecord::LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char>& text, uint64_t timeMs)
    : level_(level), columns_(columns), narrow_(true), hasArguments_(text.args != nullptr) {
    // A tag that does not convert is left empty.
    wqim::unicode::toUtf16(text.tag1, narrowTags_[0]);
    wqim::unicode::toUtf16(text.tag2, narrowTags_[1]);
    tag1_ = narrowTags_[0].c_str();
    tag2_ = narrowTags_[1].c_str();
    // Converted once, here: the narrow and the wide way meet at the record.
    // The conversion reads up to a terminator, as it always has.
    if (!text.args) {
        wqim::unicode::toUtf16(text.format, expanded_);
    } else if (isBareString(text.format)) {
        va_list args;
        va_copy(args, *text.args);
        const char* argument = va_arg(args, const char*);
        va_end(args);
        if (!argument)
            argument = "(null)";
        expanded_ = wqim::unicode::utf8ToUtf16(argument, strnlen(argument, kMessageLimit));
    } else {
        std::string narrowMessage;
        wqim::formatNarrowV(narrowMessage, text.format, *text.args, kMessageLimit);
        wqim::unicode::toUtf16(narrowMessage.c_str(), expanded_);
    }
    message_ = expanded_;
    finish(columns, timeMs);
}

void LogRecord::finish(const RecordColumns& columns, uint64_t timeMs) {
    timeGiven_ = timeMs != 0;
    timeMs_ = timeGiven_ ? timeMs : lineClockNowMs();
    threadId_ = lineThreadId();
    LinePieces pieces;
    pieces.timeMs = timeMs_;
    pieces.shownLevel = level_;
    pieces.columns = &columns;
    pieces.tag1 = tag1_;
    pieces.tag2 = tag2_;
    pieces.threadId = threadId_;
    line_.reserve(message_.size() + 160);
    appendLinePrefix(line_, pieces, kLineSeparator);
    shownAt_ = line_.size();
    if (appendShownMessage(line_, message_, origin(), defaultCredentialKeys()) == Shown::kTokenNotice) {
        // The token rule wins over the record's level.
        tokenNotice_ = true;
        line_.clear();
        pieces.shownLevel = kLevelWarn;
        appendLinePrefix(line_, pieces, kLineSeparator);
        shownAt_ = line_.size();
        line_.append(kTokenNotice);
    }
    line_.append(u"\r\n");
}

std::u16string_view LogRecord::shownMessage() const {
    return std::u16string_view(line_).substr(shownAt_, line_.size() - 2 - shownAt_);
}

std::u16string LogRecord::lineWith(const std::u16string& separator) const {
    LinePieces pieces;
    pieces.timeMs = timeMs_;
    pieces.shownLevel = tokenNotice_ ? kLevelWarn : level_;
    pieces.columns = &columns_;
    pieces.tag1 = tag1_;
    pieces.tag2 = tag2_;
    pieces.threadId = threadId_;
    std::u16string line;
    appendLinePrefix(line, pieces, separator);
    line.append(shownMessage());
    return line;
}

} // namespace mira
