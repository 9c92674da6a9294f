#include "logfiles/CopyNames.h"

#include "platform/Files.h"
#include "platform/LocalTime.h"
#include "platform/Paths.h"
#include "util/Decimal.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

constexpr std::size_t kStampBuffer = 256;
constexpr double kTicksPerDay = 86400 / 1e-7;

platform::SystemTime (*stampClock)() = platform::localSystemTime;

// The stamp as a fixed buffer of kStampBuffer units takes it.
bool copyStamp(const std::u16string& text, std::u16string& out) {
    if (text.size() >= kStampBuffer)
        return false;
    out = text;
    return true;
}

bool dateText(const platform::SystemTime& time, std::u16string& text) {
    return platform::formatDatePicture(time, u"yyyy-M-d", kStampBuffer, text);
}

} // namespace

bool dateStamp(std::u16string& stamp, int dayOffset) {
    platform::SystemTime day = stampClock();
    uint64_t ticks = 0;
    if (!platform::systemTimeToFileTime(day, ticks))
        return false;
    const double shifted = static_cast<double>(ticks) + dayOffset * kTicksPerDay;
    if (shifted < 0 || !platform::fileTimeToSystemTime(static_cast<uint64_t>(shifted), day))
        return false;
    std::u16string date;
    return dateText(day, date) && copyStamp(date, stamp);
}

bool dateTimeStamp(std::u16string& stamp) {
    const platform::SystemTime now = stampClock();
    std::u16string time;
    std::u16string date;
    if (!platform::formatTimePicture24(now, u"hh'-'mm'-'ss", kStampBuffer, time) || !dateText(now, date))
        return false;
    return copyStamp(date + u" " + time, stamp);
}

std::u16string timeStampedName(const std::u16string& path, unsigned number) {
    std::u16string stem = path;
    platform::pathRemoveExtension(stem);
    stem += u" ";
    std::u16string stamp;
    if (dateTimeStamp(stamp))
        stem += stamp;
    if (number >= 2)
        stem += u" (" + wqim::decimalText(number) + u")";
    // An extension found in a folder name above the file would put the copy
    // into another folder: only the file's own extension is kept.
    std::u16string extension;
    if (platform::pathExtension(path, extension) && extension.find(platform::pathSeparator()) == std::u16string::npos)
        platform::pathAddExtension(stem, extension);
    return stem;
}

bool renameToCopyName(const std::u16string& from, const std::u16string& livePath, std::u16string& copy) {
    // More copies of one second than this are not made by rotations.
    constexpr unsigned kNumbers = 1000;
    for (unsigned number = 1; number <= kNumbers; ++number) {
        const std::u16string candidate = timeStampedName(livePath, number);
        if (platform::pathExists(candidate))
            continue;
        if (platform::renameFile(from, candidate, platform::ExistingFile::kKeep)) {
            copy = candidate;
            return true;
        }
        // Taken in between by someone else: the next number.
        if (!platform::pathExists(candidate))
            return false;
    }
    return false;
}

void setStampClock(platform::SystemTime (*localNow)()) { stampClock = localNow ? localNow : platform::localSystemTime; }

void resetStampClock() { stampClock = platform::localSystemTime; }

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
    if (name.compare(at, 2, u" (") == 0) {
        at += 2;
        // Up to the four digits of the numbers a rotation gives.
        if (!readNumber(name, at, 1, 4, read.number) || read.number < 2 || !expect(name, at, u')'))
            return false;
    }
    if (name.compare(at, std::u16string::npos, extension) != 0)
        return false;
    stamp = read;
    return true;
}

} // namespace mira
