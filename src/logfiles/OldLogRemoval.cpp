#include <algorithm>

#include "logfiles/LogFileNames.h"
#include "logging/LogTargetDefault.h"
#include "platform/Files.h"
#include "platform/LogCopies.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

constexpr std::size_t kCopiesKept = 3;

bool startsWith(const std::u16string& text, const std::u16string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void LogTargetDefault::removeOldLogs() try {
    const char16_t separator = platform::pathSeparator();
    std::u16string extension;
    pathExtension(filePath, extension);
    std::u16string stem = filePath;
    pathRemoveExtension(stem);
    const std::size_t lastSeparator = stem.rfind(separator);
    const std::u16string folder = lastSeparator == std::u16string::npos ? u"" : stem.substr(0, lastSeparator);
    const std::u16string base = lastSeparator == std::u16string::npos ? stem : stem.substr(lastSeparator + 1);
    std::u16string liveName = base;
    pathAddExtension(liveName, extension);

    // Today's copies and yesterday's may stay; a stamp that cannot be formed
    // leaves the prefix ending in the blank, which keeps every copy.
    std::u16string recentPrefixes[2];
    for (int offset = 0; offset < 2; ++offset) {
        std::u16string stamp;
        dateStamp(stamp, -offset);
        recentPrefixes[offset] = base + u" " + stamp;
    }

    std::vector<std::u16string> names;
    if (!platform::listMatchingEntries(folder + separator + base + u"*", names))
        return;
    // The live log counts among the three kept but is never deleted itself:
    // with an extension that sorts after a blank, as ".log" does, it is
    // always among the last three anyway.
    std::vector<std::u16string> keep;
    bool liveKept = false;
    for (const std::u16string& name : names) {
        if (name == u"." || name == u"..")
            continue;
        if (!startsWith(name, base))
            continue;
        const std::u16string path = folder + separator + name;
        bool recent = false;
        for (const std::u16string& prefix : recentPrefixes) {
            if (platform::compareUserText(name.substr(0, prefix.size()), prefix) == 0) {
                recent = true;
                break;
            }
        }
        if (!recent && platform::compareUserText(name, liveName) == 0)
            liveKept = true;
        else if (recent)
            keep.push_back(path);
        else if (startsWith(name, base + u" "))
            platform::deleteFilePath(path);
    }

    std::sort(keep.begin(), keep.end());
    const std::size_t copiesKept = liveKept ? kCopiesKept - 1 : kCopiesKept;
    if (keep.size() > copiesKept) {
        for (std::size_t i = 0; i + copiesKept < keep.size(); ++i)
            platform::deleteFilePath(keep[i]);
    }
} catch (...) {
    // Whatever was not deleted stays until the next rotation.
}

} // namespace mira
