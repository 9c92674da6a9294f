// One call of a logger, as every target and the install log's tally see it:
// a finished value. Where the call enters, its message is expanded and
// protected, its time taken and its line laid out with its line end, before
// any lock is touched; afterwards nothing in it changes, so threads and
// targets read it as they like. No argument list is kept.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "logging/LogLevel.h"
#include "logging/ShownText.h"

namespace mira {

// The four context columns; an absent one shows empty. A caller that logs
// many records with the same columns may lay them out once (layOutColumns,
// LineFormat.h) and hand them over as laidOut: a record then copies them
// as they are.
struct RecordColumns {
    const char16_t* process = nullptr;
    const char16_t* source = nullptr;
    const char16_t* module = nullptr;
    const char16_t* component = nullptr;
    const std::u16string* laidOut = nullptr;
};

// What a caller gives for a record, in UTF-16 or in UTF-8: two tags (absent
// ones empty) and a printf format with its argument list, or, without a
// list, the library's own text taken as it stands (its line breaks kept,
// nothing masked); never a caller's.
template <typename Char> struct RecordText {
    const Char* tag1 = nullptr;
    const Char* tag2 = nullptr;
    const Char* format = nullptr;  // null: an empty message
    va_list* args = nullptr;
};

class LogRecord {
public:
    // timeMs: the time the record shows, in milliseconds since 1970-01-01
    // UTC; 0 is now. The columns' and the caller's texts are read here only.
    LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char16_t>& text, uint64_t timeMs = 0);
    LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char>& text, uint64_t timeMs = 0);
    // A record lives where its call runs; queues keep its line, never it.
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    LogLevel level() const { return level_; }
    bool narrow() const { return narrow_; }
    bool hasArguments() const { return hasArguments_; }
    TextOrigin origin() const { return hasArguments_ ? TextOrigin::kCaller : TextOrigin::kLibrary; }
    uint64_t timeMs() const { return timeMs_; }
    // Whether the caller gave the time, rather than the record taking it.
    bool timeGiven() const { return timeGiven_; }
    int64_t seconds() const { return static_cast<int64_t>(timeMs_ / 1000); }

    // The columns as given, for the records a target writes beside this one
    // (a header, a notice); valid while the caller's texts are.
    const RecordColumns& columns() const { return columns_; }
    // The tags in UTF-16; an absent tag, or a narrow one that does not
    // convert, is empty.
    const char16_t* tag1() const { return tag1_; }
    const char16_t* tag2() const { return tag2_; }
    // The message as its caller gave it, expanded and in UTF-16: cut after
    // kMessageLimit units (a narrow one after as many bytes).
    std::u16string_view message() const { return message_; }
    // The message as the record shows it: protected (ShownText.h).
    std::u16string_view shownMessage() const;
    // Whether the token rule replaced the message; the line then shows WARN.
    bool tokenNotice() const { return tokenNotice_; }

    // The line, without line end, laid out with " | " between its columns.
    std::u16string_view line() const { return std::u16string_view(line_).substr(0, line_.size() - 2); }
    // The line and its line end, "\r\n", as a file takes it.
    const std::u16string& lineWithEnd() const { return line_; }
    // The line laid out again with another separator.
    std::u16string lineWith(const std::u16string& separator) const;

private:
    void finish(const RecordColumns& columns, uint64_t timeMs);

    const LogLevel level_;
    const RecordColumns columns_;
    const bool narrow_;
    const bool hasArguments_;
    bool tokenNotice_ = false;
    bool timeGiven_ = false;
    uint64_t timeMs_ = 0;
    uint32_t threadId_ = 0;
    const char16_t* tag1_ = u"";
    const char16_t* tag2_ = u"";
    std::u16string narrowTags_[2];  // a narrow record's tags in UTF-16
    std::u16string expanded_;       // the message, when it is not the caller's text as it stands
    std::u16string_view message_;
    std::u16string line_;
    std::size_t shownAt_ = 0;       // where the shown message starts in line_
};

} // namespace mira
