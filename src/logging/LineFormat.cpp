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

std::atomic<uint64_t (*)()> nowMsSource{&systemNowMs};
std::atomic<uint32_t (*)()> threadIdSource{&wqim::platform::currentThreadId};

} // namespace

const CredentialNames& defaultCredentialKeys() {
    static const CredentialNames keys({
        u"proxyusername", u"proxy-user",    u"proxyuser",    u"user",          u"username",    u"proxy-password",
        u"proxypassword", u"password",      u"passwd",       u"pwd",           u"secret",      u"client_secret",
        u"clientsecret",  u"api_key",       u"apikey",       u"access_token",  u"accesstoken", u"refresh_token",
        u"refreshtoken",  u"private_key"});
    return keys;
}

void setLineClock(const LineClock& clock) {
    nowMsSource = clock.nowMs ? clock.nowMs : &systemNowMs;
    threadIdSource = clock.threadId ? clock.threadId : &wqim::platform::currentThreadId;
}

void resetLineClock() { setLineClock(LineClock{nullptr, nullptr}); }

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

void formatRecordInto(std::u16string& line, const LineRecord& record, const std::u16string& separator,
                      const CredentialNames& credentialKeys, int64_t& recordTime) {
    appendTimePrefix(line, record.timeMs, recordTime);
    line.append(separator).append(u"[");
    const std::size_t levelAt = line.size();
    const std::u16string_view level = levelName(record.level);
    line.append(level).append(u"]").append(separator);
    for (const char16_t* column :
         {record.process, record.source, record.module, record.component, record.tag1, record.tag2}) {
        appendShownColumn(line, column);
        line.append(separator);
    }
    wqim::appendDecimal(line, threadIdSource.load()());
    line.append(separator);
    // The token rule wins over the record's level.
    if (appendShownMessage(line, record.message, record.origin, credentialKeys) == Shown::kTokenNotice)
        line.replace(levelAt, level.size(), levelName(kLevelWarn));
}

std::u16string formatRecord(const LineRecord& record, const std::u16string& separator,
                            const CredentialNames& credentialKeys, int64_t& recordTime) {
    std::u16string line;
    formatRecordInto(line, record, separator, credentialKeys, recordTime);
    return line;
}

} // namespace mira
