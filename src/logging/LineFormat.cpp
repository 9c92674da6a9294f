#include "logging/LineFormat.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>

#include "platform/LocalTime.h"
#include "platform/ProcessIds.h"
#include "util/Decimal.h"

namespace mira {

const std::u16string kLineSeparator = u" | ";

namespace {

uint64_t systemNowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Atomic, so that a source can be replaced while other threads lay out lines. Each is loaded on
// its own: a thread may briefly see a new clock with the old thread id source.
std::atomic<uint64_t (*)()> nowMsSource{&systemNowMs};
std::atomic<uint32_t (*)()> threadIdSource{&wqim::platform::currentThreadId};

} // namespace

// A null member selects the system's own source, which is what resetLineClock relies on.
void setLineClock(const LineClock& clock) {
    nowMsSource = clock.nowMs ? clock.nowMs : &systemNowMs;
    threadIdSource = clock.threadId ? clock.threadId : &wqim::platform::currentThreadId;
}

void resetLineClock() { setLineClock(LineClock{nullptr, nullptr}); }

uint64_t lineClockNowMs() { return nowMsSource.load(std::memory_order_relaxed)(); }

uint32_t lineThreadId() { return threadIdSource.load(std::memory_order_relaxed)(); }

namespace {

// The date and time of the second a thread laid out last: the records of
// one second share it, and the calendar and the C library are asked once.
struct SecondText {
    static constexpr std::size_t kCapacity = 48;
    int64_t seconds = INT64_MIN;
    std::size_t length = 0;
    char16_t text[kCapacity];
};
thread_local SecondText lastSecond;

void appendSecondText(std::u16string& line, int64_t seconds) {
    SecondText& cached = lastSecond;
    if (cached.seconds == seconds) {
        line.append(cached.text, cached.length);
        return;
    }
    std::tm calendar{};
    std::u16string text;
    if (wqim::platform::localCalendarTime(seconds, calendar))
        text = wqim::platform::formatCalendarTime(calendar, u"%x %X", 256);
    line.append(text);
    // A text longer than the buffer is still appended above, but not kept: the entry of the
    // earlier second stays whole, and the next record of this second formats again.
    if (text.size() <= SecondText::kCapacity) {
        text.copy(cached.text, text.size());
        cached.length = text.size();
        cached.seconds = seconds;
    }
}

void appendTimePrefix(std::u16string& line, uint64_t timeMs) {
    const auto seconds = static_cast<int64_t>(timeMs / 1000);
    const auto milliseconds = static_cast<uint32_t>(timeMs % 1000);
    appendSecondText(line, seconds);
    const char16_t fraction[] = {u':', static_cast<char16_t>(u'0' + milliseconds / 100),
                                 static_cast<char16_t>(u'0' + milliseconds / 10 % 10),
                                 static_cast<char16_t>(u'0' + milliseconds % 10)};
    line.append(fraction, 4);
}

// The decimal text of the id a thread laid out last.
struct ThreadText {
    uint32_t id = 0;
    std::size_t length = 0;
    char16_t text[10];
};
thread_local ThreadText lastThread;

void appendThreadId(std::u16string& line, uint32_t id) {
    ThreadText& cached = lastThread;
    if (cached.length == 0 || cached.id != id) {
        std::u16string text;
        wqim::appendDecimal(text, id);
        cached.id = id;
        cached.length = text.copy(cached.text, sizeof cached.text / sizeof cached.text[0]);
    }
    line.append(cached.text, cached.length);
}

void appendColumns(std::u16string& line, const RecordColumns& columns, const std::u16string& separator) {
    for (const char16_t* column : {columns.process, columns.source, columns.module, columns.component}) {
        appendShownColumn(line, column);
        line.append(separator);
    }
}

} // namespace

std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime) {
    if (timeMs == 0)
        timeMs = lineClockNowMs();
    recordTime = static_cast<int64_t>(timeMs / 1000);
    std::u16string text;
    appendTimePrefix(text, timeMs);
    return text;
}

std::u16string threadIdText() {
    std::u16string text;
    wqim::appendDecimal(text, lineThreadId());
    return text;
}

std::u16string layOutColumns(const RecordColumns& columns) {
    std::u16string text;
    appendColumns(text, columns, kLineSeparator);
    return text;
}

void appendLinePrefix(std::u16string& line, const LinePieces& pieces, const std::u16string& separator) {
    appendTimePrefix(line, pieces.timeMs);
    line.append(separator).append(u"[").append(levelName(pieces.shownLevel)).append(u"]").append(separator);
    const RecordColumns& columns = *pieces.columns;
    if (columns.laidOut && &separator == &kLineSeparator)
        line.append(*columns.laidOut);
    else
        appendColumns(line, columns, separator);
    appendShownColumn(line, pieces.tag1);
    line.append(separator);
    appendShownColumn(line, pieces.tag2);
    line.append(separator);
    appendThreadId(line, pieces.threadId);
    line.append(separator);
}

} // namespace mira
