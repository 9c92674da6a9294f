/*
 * Computes what a record shows step by step, each on first use and guarded by a flag. A request
 * for the line pulls the chain: the message is expanded to UTF-16, protected into the shown text,
 * then laid out with the time and tags. The results live in texts borrowed from a shared storage,
 * or in the record's own when that is busy, so references handed out end with the record.
 */
#include "logging/LogRecord.h"

#include "logging/CredentialForms.h"
#include "logging/LineFormat.h"
#include "platform/Unicode.h"
#include "util/Format.h"

namespace mira {
namespace {

// One huge record does not keep its storage for the storage's life.
constexpr std::size_t kKeptCapacity = 64 * 1024;

// clear() would keep the capacity; swapping with a new empty text releases it.
template <typename Text> void giveBackLarge(Text& text) {
    if (text.capacity() > kKeptCapacity)
        Text().swap(text);
}

} // namespace

void RecordStorage::Texts::trim() {
    giveBackLarge(narrow);
    giveBackLarge(message);
    giveBackLarge(shown);
    giveBackLarge(line);
}

// exchange returns the previous flag, so only one of several competing records gets the storage.
// Acquire pairs with the release in the destructor: the new owner sees the texts as the last one
// left them.
RecordStorage* LogRecord::borrow(RecordStorage* storage) {
    return storage && !storage->busy_.exchange(true, std::memory_order_acquire) ? storage : nullptr;
}

// texts_ is chosen from borrowed_, so borrowed_ must stay declared before it in the class. The
// argument list is kept as a pointer and must stay valid until the message is expanded.
LogRecord::LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char16_t>& text,
                     RecordStorage* storage)
    : level_(level), columns_(columns), narrow_(false), wide_(text), args_(text.args), borrowed_(borrow(storage)),
      texts_(borrowed_ ? &borrowed_->texts_ : &own_) {}

LogRecord::LogRecord(LogLevel level, const RecordColumns& columns, const RecordText<char>& text,
                     RecordStorage* storage)
    : level_(level), columns_(columns), narrow_(true), narrowText_(text), args_(text.args),
      borrowed_(borrow(storage)), texts_(borrowed_ ? &borrowed_->texts_ : &own_) {}

LogRecord::~LogRecord() {
    if (!borrowed_)
        return;
    // Trim before the flag is cleared: from then on another thread's record may be writing these
    // texts.
    borrowed_->texts_.trim();
    borrowed_->busy_.store(false, std::memory_order_release);
}

// Formatting uses up the caller's argument list, so the flag does more than save time: a second
// pass would read arguments already consumed.
void LogRecord::expand() const {
    if (expanded_)
        return;
    RecordStorage::Texts& t = texts();
    t.message.clear();
    if (!narrow_) {
        if (args_)
            wqim::formatWideV(t.message, wide_.format, *args_, kMessageLimit);
        else if (wide_.format)
            t.message = wide_.format;
    } else {
        // Converted once, here: the narrow and the wide way meet at the
        // record. The conversion reads up to a terminator, as it always has.
        const char* narrow = narrowText_.format;
        if (args_) {
            wqim::formatNarrowV(t.narrow, narrowText_.format, *args_, kMessageLimit);
            narrow = t.narrow.c_str();
        }
        wqim::unicode::toUtf16(narrow, t.message);
    }
    expanded_ = true;
}

// Both tags are converted together and once, so the pointer tag1() returned stays valid when
// tag2() is called.
void LogRecord::convertTags() const {
    if (tagsConverted_)
        return;
    // A tag that does not convert is left empty.
    texts().tag1.clear();
    texts().tag2.clear();
    wqim::unicode::toUtf16(narrowText_.tag1, texts().tag1);
    wqim::unicode::toUtf16(narrowText_.tag2, texts().tag2);
    tagsConverted_ = true;
}

const char16_t* LogRecord::tag1() const {
    if (!narrow_)
        return wide_.tag1 ? wide_.tag1 : u"";
    convertTags();
    return texts().tag1.c_str();
}

const char16_t* LogRecord::tag2() const {
    if (!narrow_)
        return wide_.tag2 ? wide_.tag2 : u"";
    convertTags();
    return texts().tag2.c_str();
}

const std::u16string& LogRecord::message() const {
    expand();
    return texts().message;
}

void LogRecord::protect() const {
    if (protected_)
        return;
    const std::u16string& text = message();
    std::u16string& shown = texts().shown;
    shown.clear();
    shown.reserve(text.size());
    // Whether the token rule applies is known only once the message has been worked through, so
    // tokenNotice() has to run this step too.
    tokenNotice_ =
        appendShownMessage(shown, text, origin(), defaultCredentialKeys()) == Shown::kTokenNotice;
    protected_ = true;
}

const std::u16string& LogRecord::shownMessage() const {
    protect();
    return texts().shown;
}

bool LogRecord::tokenNotice() const {
    protect();
    return tokenNotice_;
}

// 0 stands for a time not yet taken. Once set it stays, so the line and seconds() agree.
uint64_t LogRecord::fixTime() const {
    if (timeMs_ == 0)
        timeMs_ = lineClockNowMs();
    return timeMs_;
}

int64_t LogRecord::seconds() const { return static_cast<int64_t>(fixTime() / 1000); }

const std::u16string& LogRecord::line(const std::u16string& separator) const {
    std::u16string& line = texts().line;
    // laidOut_ is needed beside the comparison, since separator_ starts empty and would match an
    // empty separator before any line exists. Another separator overwrites the same string,
    // changing what earlier references show.
    if (laidOut_ && separator_ == separator)
        return line;
    protect();
    // appendLine reads timeMs(), which does not take the time by itself.
    fixTime();
    line.clear();
    appendLine(line, *this, separator);
    separator_ = separator;
    laidOut_ = true;
    return line;
}

} // namespace mira
