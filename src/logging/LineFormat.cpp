#include "logging/LineFormat.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/LocalTime.h"
#include "platform/ProcessIds.h"

namespace mira {

const char16_t kTokenNotice[] = u"Found access/device token. Log skipped.";

namespace {

uint64_t systemNowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::atomic<uint64_t (*)()> nowMsSource{&systemNowMs};
std::atomic<uint32_t (*)()> threadIdSource{&wqim::platform::currentThreadId};

void appendDecimal(std::u16string& text, uint32_t value) {
    char16_t digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        text.push_back(digits[--count]);
}

void appendColumn(std::u16string& line, const char16_t* value, const std::u16string& separator) {
    if (value)
        line.append(value);
    line.append(separator);
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Where the value of an element opened at tagStart begins, or npos when the
// text there is no opening tag of the key (a longer name, a self-closing tag).
std::size_t valueStart(const std::u16string& search, std::size_t tagStart, std::size_t keyLength) {
    const std::size_t afterName = tagStart + 1 + keyLength;
    if (afterName >= search.size())
        return std::u16string::npos;
    if (search[afterName] == u'>')
        return afterName + 1;
    if (!isBlank(search[afterName]))
        return std::u16string::npos;
    const std::size_t close = search.find(u'>', afterName);
    if (close == std::u16string::npos || search[close - 1] == u'/')
        return std::u16string::npos;
    return close + 1;
}

} // namespace

const std::vector<std::u16string>& defaultCredentialKeys() {
    static const std::vector<std::u16string> keys = {u"proxyusername", u"proxy-user",     u"proxyuser",
                                                     u"user",          u"username",       u"proxy-password",
                                                     u"proxypassword", u"password"};
    return keys;
}

void setLineClock(const LineClock& clock) {
    nowMsSource = clock.nowMs ? clock.nowMs : &systemNowMs;
    threadIdSource = clock.threadId ? clock.threadId : &wqim::platform::currentThreadId;
}

void resetLineClock() { setLineClock(LineClock{nullptr, nullptr}); }

std::u16string timePrefix(uint64_t timeMs, int64_t& recordTime) {
    if (timeMs == 0)
        timeMs = nowMsSource.load()();
    const auto seconds = static_cast<int64_t>(timeMs / 1000);
    const auto milliseconds = static_cast<uint32_t>(timeMs % 1000);
    recordTime = seconds;
    std::tm calendar{};
    std::u16string text;
    if (wqim::platform::localCalendarTime(seconds, calendar))
        text = wqim::platform::formatCalendarTime(calendar, u"%x %X", 256);
    text.push_back(u':');
    text.push_back(static_cast<char16_t>(u'0' + milliseconds / 100));
    text.push_back(static_cast<char16_t>(u'0' + milliseconds / 10 % 10));
    text.push_back(static_cast<char16_t>(u'0' + milliseconds % 10));
    return text;
}

std::u16string threadIdText() {
    std::u16string text;
    appendDecimal(text, threadIdSource.load()());
    return text;
}

bool carriesToken(const std::u16string& message) {
    const std::size_t first = message.find(u"eyJ");
    return first != std::u16string::npos && message.find(u".eyJ", first) != std::u16string::npos;
}

std::u16string maskCredentials(std::u16string message, const std::vector<std::u16string>& credentialKeys) {
    // Every element starts with "<": most messages have none and need no search copy.
    if (message.find(u'<') == std::u16string::npos)
        return message;
    std::u16string search = message;
    for (char16_t& c : search) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    std::u16string opening;
    std::u16string closing;
    for (const std::u16string& key : credentialKeys) {
        opening.assign(u"<").append(key);
        closing.assign(u"</").append(key).append(u">");
        std::size_t from = 0;
        for (;;) {
            const std::size_t tag = search.find(opening, from);
            if (tag == std::u16string::npos)
                break;
            const std::size_t start = valueStart(search, tag, key.size());
            if (start == std::u16string::npos) {
                from = tag + 1;
                continue;
            }
            const std::size_t end = search.find(closing, start);
            if (end == std::u16string::npos)
                break;
            if (end > start) {
                message.replace(start, end - start, u"****");
                search.replace(start, end - start, u"****");
            }
            from = start + (end > start ? 4 : 0) + closing.size();
        }
    }
    return message;
}

std::u16string formatRecord(uint64_t timeMs, LogLevel level, const char16_t* process, const char16_t* source,
                            const char16_t* module, const char16_t* component, const char16_t* tag1,
                            const char16_t* tag2, const std::u16string& message, const std::u16string& separator,
                            const std::vector<std::u16string>& credentialKeys, int64_t& recordTime) {
    std::u16string line = timePrefix(timeMs, recordTime);
    std::u16string text;
    if (carriesToken(message)) {
        // The token rule wins over the record's level and over masking.
        level = kLevelWarn;
        text = kTokenNotice;
    } else {
        text = maskCredentials(message, credentialKeys);
    }
    line.reserve(line.size() + text.size() + 10 * separator.size() + 64);
    line.append(separator).append(u"[").append(levelName(level)).append(u"]").append(separator);
    appendColumn(line, process, separator);
    appendColumn(line, source, separator);
    appendColumn(line, module, separator);
    appendColumn(line, component, separator);
    appendColumn(line, tag1, separator);
    appendColumn(line, tag2, separator);
    line.append(threadIdText()).append(separator);
    line.append(text);
    return line;
}

} // namespace mira
