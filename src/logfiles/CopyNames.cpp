#include "logfiles/CopyNames.h"

namespace mira {
namespace {

// Reads a number of at least minDigits and at most maxDigits digits at
// text[at]; a leading zero only where the field has a fixed width.
bool readNumber(const std::u16string& text, std::size_t& at, std::size_t minDigits, std::size_t maxDigits,
                int& value) {
    std::size_t digits = 0;
    int number = 0;
    while (at + digits < text.size() && digits < maxDigits && text[at + digits] >= u'0' && text[at + digits] <= u'9')
        number = number * 10 + (text[at + digits++] - u'0');
    if (digits < minDigits || (minDigits != maxDigits && digits > 1 && text[at] == u'0'))
        return false;
    // One digit more than the field allows is another name, not this field.
    if (at + digits < text.size() && text[at + digits] >= u'0' && text[at + digits] <= u'9')
        return false;
    at += digits;
    value = number;
    return true;
}

bool expect(const std::u16string& text, std::size_t& at, char16_t c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

bool readDate(const std::u16string& text, std::size_t& at, CopyStamp& stamp) {
    return readNumber(text, at, 4, 4, stamp.year) && expect(text, at, u'-') &&
           readNumber(text, at, 1, 2, stamp.month) && expect(text, at, u'-') &&
           readNumber(text, at, 1, 2, stamp.day) && stamp.month >= 1 && stamp.month <= 12 && stamp.day >= 1 &&
           stamp.day <= 31;
}

bool readTime(const std::u16string& text, std::size_t& at, CopyStamp& stamp) {
    // A leap second is a second of its own in some time zones.
    return readNumber(text, at, 2, 2, stamp.hour) && expect(text, at, u'-') &&
           readNumber(text, at, 2, 2, stamp.minute) && expect(text, at, u'-') &&
           readNumber(text, at, 2, 2, stamp.second) && stamp.hour <= 23 && stamp.minute <= 59 && stamp.second <= 60;
}

} // namespace

bool parseDateStamp(const std::u16string& text, CopyStamp& date) {
    CopyStamp read;
    std::size_t at = 0;
    if (!readDate(text, at, read) || at != text.size())
        return false;
    date = read;
    return true;
}

bool parseCopyName(const std::u16string& name, const std::u16string& base, const std::u16string& extension,
                   CopyStamp& stamp) {
    if (name.compare(0, base.size(), base) != 0)
        return false;
    CopyStamp read;
    std::size_t at = base.size();
    if (!expect(name, at, u' ') || !readDate(name, at, read) || !expect(name, at, u' ') || !readTime(name, at, read))
        return false;
    if (name.compare(at, std::u16string::npos, extension) != 0)
        return false;
    stamp = read;
    return true;
}

} // namespace mira
