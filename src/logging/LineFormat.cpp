/*
 * Builds a log line by appending to the caller's string: time stamp, level, six context columns,
 * thread id and message. The time and the thread id come from two replaceable function pointers
 * shared by all threads. The date and time text is kept per thread for the last second formatted,
 * and only the milliseconds are written anew for each record.
 */
#include "logging/LineFormat.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>

#include "platform/LocalTime.h"
#include "platform/ProcessIds.h"
#include "util/Decimal.h"

namespace mira {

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

uint64_t lineClockNowMs() { return nowMsSource.load()(); }

namespace {

// The date and time of the second a thread formatted last: the records of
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

void appendTimePrefix(std::u16string& line, uint64_t timeMs, int64_t& recordTime) {
    if (timeMs == 0)
        timeMs = nowMsSource.load()();
    const auto seconds = static_cast<int64_t>(timeMs / 1000);
    const auto milliseconds = static_cast<uint32_t>(timeMs % 1000);
    recordTime = seconds;
    appendSecondText(line, seconds);
    // Three digits with leading zeros, by integer division: 42 ms gives 42 / 100 = 0, 42 / 10 % 10
    // = 4 and 42 % 10 = 2, so ":042".
    const char16_t fraction[] = {u':', static_cast<char16_t>(u'0' + milliseconds / 100),
                                 static_cast<char16_t>(u'0' + milliseconds / 10 % 10),
                                 static_cast<char16_t>(u'0' + milliseconds % 10)};
    line.append(fraction, 4);
}

} // namespace

std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime) {
    std::u16string text;
    appendTimePrefix(text, timeMs, recordTime);
    return text;
}

std::u16string threadIdText() {
    std::u16string text;
    wqim::appendDecimal(text, threadIdSource.load()());
    return text;
}

void appendLine(std::u16string& line, const LogRecord& record, const std::u16string& separator) {
    int64_t seconds = 0;
    // LogRecord::line fixes the record's time before it calls this. With a time of 0 the prefix
    // would read the clock itself, and the record would not learn which time its line shows.
    appendTimePrefix(line, record.timeMs(), seconds);
    // The token rule wins over the record's level.
    line.append(separator).append(u"[").append(levelName(record.tokenNotice() ? kLevelWarn : record.level()));
    line.append(u"]").append(separator);
    const RecordColumns& columns = record.columns();
    // The separator follows even an empty column, so every later column keeps its position in the
    // line.
    for (const char16_t* column :
         {columns.process, columns.source, columns.module, columns.component, record.tag1(), record.tag2()}) {
        appendShownColumn(line, column);
        line.append(separator);
    }
    wqim::appendDecimal(line, threadIdSource.load()());
    line.append(separator).append(record.shownMessage());
}

} // namespace mira
