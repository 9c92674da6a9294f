#include "logging/LineFormat.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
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

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Whether the text at position holds the key in any ASCII letter case.
bool keyAt(const std::u16string& text, std::size_t position, const std::u16string& key) {
    if (position + key.size() > text.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (lowerAscii(text[position + i]) != key[i])
            return false;
    }
    return true;
}

// Where the value of an element whose opening tag starts at tag begins, or
// npos when no opening tag of the key starts there (a longer name, a
// self-closing tag). Attributes may follow the name after a blank.
std::size_t valueStart(const std::u16string& text, std::size_t tag, const std::u16string& key) {
    if (!keyAt(text, tag + 1, key))
        return std::u16string::npos;
    const std::size_t afterName = tag + 1 + key.size();
    if (afterName >= text.size())
        return std::u16string::npos;
    if (text[afterName] == u'>')
        return afterName + 1;
    if (!isBlank(text[afterName]))
        return std::u16string::npos;
    const std::size_t close = text.find(u'>', afterName);
    if (close == std::u16string::npos || text[close - 1] == u'/')
        return std::u16string::npos;
    return close + 1;
}

bool closingTagAt(const std::u16string& text, std::size_t tag, const std::u16string& key) {
    const std::size_t afterName = tag + 2 + key.size();
    return afterName < text.size() && text[tag + 1] == u'/' && text[afterName] == u'>' && keyAt(text, tag + 2, key);
}

// Positions of the tags of one message, on the stack for the usual few.
class TagPositions {
public:
    TagPositions() = default;
    TagPositions(const TagPositions&) = delete;
    TagPositions& operator=(const TagPositions&) = delete;

    void push_back(std::size_t position) {
        if (heap_.empty() && size_ < kLocal) {
            local_[size_++] = position;
            return;
        }
        if (heap_.empty())
            heap_.assign(local_, local_ + size_);
        heap_.push_back(position);
        ++size_;
    }
    std::size_t size() const { return size_; }
    std::size_t operator[](std::size_t i) const { return data()[i]; }
    // Drops the positions [first, last), which stood in a stretch of oldLength
    // units now replaced by newLength units, and moves the later ones with it.
    void replaceStretch(std::size_t first, std::size_t last, std::size_t oldLength, std::size_t newLength) {
        std::size_t* positions = data();
        std::size_t to = first;
        for (std::size_t from = last; from < size_; ++from)
            positions[to++] = positions[from] - oldLength + newLength;
        size_ = to;  // the heap keeps its length, so data() stays where it is
    }

private:
    std::size_t* data() { return heap_.empty() ? local_ : heap_.data(); }
    const std::size_t* data() const { return heap_.empty() ? local_ : heap_.data(); }

    static constexpr std::size_t kLocal = 32;
    std::size_t local_[kLocal];
    std::vector<std::size_t> heap_;
    std::size_t size_ = 0;
};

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
    appendDecimal(text, threadIdSource.load()());
    return text;
}

namespace {

// Where a message's first "eyJ" and its first "<" stand (npos: nowhere),
// found in one pass. It looks for "J" and "<", which are rare in a message,
// where the "e" of "eyJ" is the most common letter of all.
struct MessageMarks {
    std::size_t token = std::u16string::npos;
    std::size_t tag = std::u16string::npos;
};

// How far from the start no unit is "J" or "<", in whole blocks of eight;
// each block is compared at once where the compiler has vector types.
std::size_t unmarkedBlocks(const char16_t* text, std::size_t length) {
    constexpr std::size_t kBlock = 8;
    std::size_t i = 0;
#if defined(__GNUC__)
    typedef uint16_t Units __attribute__((vector_size(2 * kBlock)));
    const Units letter = {u'J', u'J', u'J', u'J', u'J', u'J', u'J', u'J'};
    const Units tag = {u'<', u'<', u'<', u'<', u'<', u'<', u'<', u'<'};
    for (; i + kBlock <= length; i += kBlock) {
        Units block;
        std::memcpy(&block, text + i, sizeof block);
        const Units hits = (block == letter) | (block == tag);
        uint64_t words[2];
        std::memcpy(words, &hits, sizeof words);
        if ((words[0] | words[1]) != 0)
            break;
    }
#endif
    return i;
}

MessageMarks findMarks(const std::u16string& message) {
    MessageMarks marks;
    const char16_t* text = message.data();
    const std::size_t length = message.size();
    for (std::size_t i = unmarkedBlocks(text, length); i < length; ++i) {
        const char16_t c = text[i];
        if (c != u'J' && c != u'<')
            continue;
        if (c == u'<') {
            if (marks.tag == std::u16string::npos)
                marks.tag = i;
        } else if (marks.token == std::u16string::npos && i >= 2 && text[i - 2] == u'e' && text[i - 1] == u'y') {
            marks.token = i - 2;
        }
        if (marks.tag != std::u16string::npos && marks.token != std::u16string::npos)
            break;
    }
    return marks;
}

bool carriesTokenFrom(const std::u16string& message, std::size_t first) {
    return first != std::u16string::npos && message.find(u".eyJ", first) != std::u16string::npos;
}

} // namespace

bool carriesToken(const std::u16string& message) { return carriesTokenFrom(message, findMarks(message).token); }

namespace {

// Every tag starts with "<": the keys are compared only where one stands,
// letter case folded on the fly. Positions of later tags are kept up to date
// as values are replaced, so each key sees the text as the keys before it left it.
// from is the first "<" of the message, if it has one.
void maskFrom(std::u16string& message, std::size_t from, const std::vector<std::u16string>& credentialKeys) {
    std::size_t at = from;
    if (at >= message.size())
        return;
    TagPositions tags;
    for (const std::size_t length = message.size(); at < length; ++at) {
        if (message[at] == u'<')
            tags.push_back(at);
    }
    static const std::u16string kMask = u"****";
    for (const std::u16string& key : credentialKeys) {
        std::size_t i = 0;
        while (i < tags.size()) {
            const std::size_t start = valueStart(message, tags[i], key);
            if (start == std::u16string::npos) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < tags.size() && (tags[j] < start || !closingTagAt(message, tags[j], key)))
                ++j;
            if (j == tags.size())
                break;  // no closing tag after this one: none after later ones either
            const std::size_t end = tags[j];
            if (end > start) {
                message.replace(start, end - start, kMask);
                // The tags inside the value are gone; the ones after it moved.
                tags.replaceStretch(i + 1, j, end - start, kMask.size());
                j = i + 1;
            }
            i = j + 1;
        }
    }
}

} // namespace

std::u16string maskCredentials(std::u16string message, const std::vector<std::u16string>& credentialKeys) {
    maskFrom(message, findMarks(message).tag, credentialKeys);
    return message;
}

std::u16string protectMessage(const std::u16string& message, const std::vector<std::u16string>& credentialKeys,
                              bool& token) {
    token = carriesToken(message);
    return token ? std::u16string(kTokenNotice) : maskCredentials(message, credentialKeys);
}

void formatRecordInto(std::u16string& line, uint64_t timeMs, LogLevel level, const char16_t* process,
                      const char16_t* source, const char16_t* module, const char16_t* component,
                      const char16_t* tag1, const char16_t* tag2, const std::u16string& message,
                      const std::u16string& separator, const std::vector<std::u16string>& credentialKeys,
                      int64_t& recordTime) {
    appendTimePrefix(line, timeMs, recordTime);
    const MessageMarks marks = findMarks(message);
    const bool token = carriesTokenFrom(message, marks.token);
    // The token rule wins over the record's level and over masking.
    if (token)
        level = kLevelWarn;
    line.append(separator).append(u"[").append(levelName(level)).append(u"]").append(separator);
    appendColumn(line, process, separator);
    appendColumn(line, source, separator);
    appendColumn(line, module, separator);
    appendColumn(line, component, separator);
    appendColumn(line, tag1, separator);
    appendColumn(line, tag2, separator);
    appendDecimal(line, threadIdSource.load()());
    line.append(separator);
    if (token) {
        line.append(kTokenNotice);
        return;
    }
    const std::size_t messageStart = line.size();
    line.append(message);
    if (marks.tag != std::u16string::npos)
        maskFrom(line, messageStart + marks.tag, credentialKeys);
}

std::u16string formatRecord(uint64_t timeMs, LogLevel level, const char16_t* process, const char16_t* source,
                            const char16_t* module, const char16_t* component, const char16_t* tag1,
                            const char16_t* tag2, const std::u16string& message, const std::u16string& separator,
                            const std::vector<std::u16string>& credentialKeys, int64_t& recordTime) {
    std::u16string line;
    formatRecordInto(line, timeMs, level, process, source, module, component, tag1, tag2, message, separator,
                     credentialKeys, recordTime);
    return line;
}

} // namespace mira
