/*
 * Builds date and time stamps from a replaceable clock, puts them into file names, and points a
 * default target at an Install.log. The stamp functions share one date text and leave their output
 * untouched on failure. setInstallLogFolder settles the path first, then closes the old handle and
 * lets openFile decide whether the target is usable.
 */
#include "logfiles/LogFileNames.h"

#include "logging/LogTargetDefault.h"
#include "platform/Files.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "util/Format.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

constexpr std::size_t kStampBuffer = 256;
constexpr double kTicksPerDay = 86400 / 1e-7;

// Stays non-null, since setStampClock turns null into the system clock; callers need no check.
platform::SystemTime (*stampClock)() = platform::localSystemTime;

// The stamp text copied through the formatter, as into a fixed buffer.
bool copyStamp(const std::u16string& text, std::u16string& out) {
    if (text.size() >= kStampBuffer)
        return false;
    out = wqim::formatWide(u"%s", text.c_str());
    return true;
}

// Month and day are not padded: 5 March 2024 gives 2024-3-5, so stamps do not sort by date as
// text.
bool dateText(const platform::SystemTime& time, std::u16string& text) {
    return platform::formatDatePicture(time, u"yyyy-M-d", kStampBuffer, text);
}

} // namespace

bool dateStamp(std::u16string& stamp, int dayOffset) {
    platform::SystemTime day = stampClock();
    uint64_t ticks = 0;
    if (!platform::systemTimeToFileTime(day, ticks))
        return false;
    // An offset of -1 takes off 864,000,000,000 ticks of 1e-7 seconds; converting back takes care
    // of month and year ends.
    const double shifted = static_cast<double>(ticks) + dayOffset * kTicksPerDay;
    // The sign is checked before the cast, because converting a negative double to an unsigned
    // type is undefined.
    if (shifted < 0 || !platform::fileTimeToSystemTime(static_cast<uint64_t>(shifted), day))
        return false;
    std::u16string date;
    return dateText(day, date) && copyStamp(date, stamp);
}

bool dateTimeStamp(std::u16string& stamp) {
    // One reading serves both halves, so midnight cannot fall between date and time.
    const platform::SystemTime now = stampClock();
    std::u16string time;
    std::u16string date;
    if (!platform::formatTimePicture24(now, u"hh'-'mm'-'ss", kStampBuffer, time) || !dateText(now, date))
        return false;
    return copyStamp(date + u" " + time, stamp);
}

// MIRA.log becomes "MIRA 2024-3-5 14-07-09.log"; when no stamp can be made only the space is
// added, and the result is still true.
bool timeStampedName(std::u16string& path) {
    std::u16string stem = path;
    platform::pathRemoveExtension(stem);
    stem += u" ";
    std::u16string stamp;
    if (dateTimeStamp(stamp))
        stem += stamp;
    // An extension found in a folder name above the file would put the copy
    // into another folder: only the file's own extension is kept.
    std::u16string extension;
    if (platform::pathExtension(path, extension) && extension.find(platform::pathSeparator()) == std::u16string::npos)
        platform::pathAddExtension(stem, extension);
    path = stem;
    return true;
}

void setStampClock(platform::SystemTime (*localNow)()) { stampClock = localNow ? localNow : platform::localSystemTime; }

void resetStampClock() { stampClock = platform::localSystemTime; }

bool LogTargetDefault::setInstallLogFolder(const char16_t* folder) {
    if (folder && *folder) {
        filePath = folder;
    } else {
        // Without a temp folder the suite folder's name alone would be a
        // path relative to whatever the working folder is.
        std::u16string temp;
        if (!platform::tempFolderPath(temp)) {
            fileUsable = false;
            return false;
        }
        filePath = temp + platform::withNativeSeparators(u"SkylineSuite\\NSS");
        if (!platform::pathIsDirectory(filePath))
            platform::createDirectoryTree(filePath);
    }
    if (!platform::pathAppend(filePath, u"Install.log")) {
        fileUsable = false;
        return false;
    }
    if (fileHandle) {
        platform::closeFile(fileHandle);
        fileHandle = nullptr;
    }
    fileName = platform::pathFileName(filePath);
    if (opened) {
        fileUsable = openFile(fileHandle);
    } else {
        // A target that is not open only tries the path: the probe is closed again and fileHandle
        // stays null.
        FileHandle probe = nullptr;
        fileUsable = openFile(probe);
        if (fileUsable)
            platform::closeFile(probe);
    }
    return fileUsable;
}

} // namespace mira
