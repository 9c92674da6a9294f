// One call of a logger, as every target of its channel and the install
// log's tally see it. The logger makes it, the registry hands it by
// reference to each target, and it is formatted once: its message is
// expanded, converted to UTF-16 and protected on first use, and its line is
// laid out for the first target that writes it; the others and the tally
// read what is kept.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "logging/LogLevel.h"
#include "logging/ShownText.h"

namespace mira {

// The four context columns; an absent one shows empty.
struct RecordColumns {
    const char16_t* process = nullptr;
    const char16_t* source = nullptr;
    const char16_t* module = nullptr;
    const char16_t* component = nullptr;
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

// Texts that one record after another lays out in, so that a record needs
// no allocation of its own. A record that finds them in use (one written
// inside another, or on another thread) has texts of its own.
class RecordStorage {
public:
    RecordStorage() = default;
    RecordStorage(const RecordStorage&) = delete;
    RecordStorage& operator=(const RecordStorage&) = delete;

private:
    friend class LogRecord;
    struct Texts {
        std::string narrow;       // a narrow message as expanded
        std::u16string message;   // the message in UTF-16
        std::u16string shown;     // the message as the record shows it
        std::u16string tag1, tag2;  // narrow tags in UTF-16
        std::u16string line;
        // Each text is emptied where a record writes it; what one huge
        // record made large is given back.
        void trim();
    };
    Texts texts_;
    std::atomic<bool> busy_{false};
};

class LogRecord {
public:
    LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char16_t>& text,
              RecordStorage* storage = nullptr);
    LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char>& text,
              RecordStorage* storage = nullptr);
    ~LogRecord();
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    // The time the record shows, in milliseconds since 1970-01-01 UTC;
    // unless given here, it is taken when the record is first laid out.
    void setTime(uint64_t timeMs) { timeMs_ = timeMs; }
    // 0 until the record's time is given or taken.
    uint64_t timeMs() const { return timeMs_; }

    LogLevel level() const { return level_; }
    const RecordColumns& columns() const { return columns_; }
    bool narrow() const { return narrow_; }
    bool hasArguments() const { return args_ != nullptr; }
    TextOrigin origin() const { return args_ ? TextOrigin::kCaller : TextOrigin::kLibrary; }

    // The tags in UTF-16; an absent tag, or a narrow one that does not
    // convert, is empty.
    const char16_t* tag1() const;
    const char16_t* tag2() const;
    // The message as its caller gave it, expanded and in UTF-16: cut after
    // kMessageLimit units (a narrow one after as many bytes).
    const std::u16string& message() const;
    // The message as the record shows it: protected (ShownText.h).
    const std::u16string& shownMessage() const;
    // Whether the token rule replaced the message; the line then shows WARN.
    bool tokenNotice() const;

    // The line, without line end, for the separator between its columns:
    // laid out once, again only for another separator.
    const std::u16string& line(const std::u16string& separator) const;
    // The record's time in whole seconds; the time is taken if it was not.
    int64_t seconds() const;

private:
    static RecordStorage* borrow(RecordStorage* storage);
    RecordStorage::Texts& texts() const { return *texts_; }
    void expand() const;
    void convertTags() const;
    void protect() const;
    uint64_t fixTime() const;

    const LogLevel level_;
    const RecordColumns columns_;
    const bool narrow_;
    const RecordText<char16_t> wide_;      // when not narrow
    const RecordText<char> narrowText_;    // when narrow
    va_list* const args_;
    mutable uint64_t timeMs_ = 0;

    RecordStorage* const borrowed_;        // the storage whose texts these are, or null
    mutable RecordStorage::Texts own_;
    RecordStorage::Texts* const texts_;
    mutable bool expanded_ = false;
    mutable bool tagsConverted_ = false;
    mutable bool protected_ = false;
    mutable bool tokenNotice_ = false;
    mutable bool laidOut_ = false;
    mutable std::u16string separator_;     // of the line laid out
};

} // namespace mira
