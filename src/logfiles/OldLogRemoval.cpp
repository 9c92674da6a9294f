#include <algorithm>
#include <utility>
#include <vector>

#include "logfiles/CopyNames.h"
#include "logfiles/FileTarget.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

constexpr std::size_t kLogsKept = 3;

// Today's and yesterday's dates as the copies' names write them; false when
// a stamp cannot be formed, and then every copy counts as recent.
bool recentDays(CopyStamp (&days)[2]) {
    for (int offset = 0; offset < 2; ++offset) {
        std::u16string stamp;
        if (!dateStamp(stamp, -offset) || !parseDateStamp(stamp, days[offset]))
            return false;
    }
    return true;
}

} // namespace

// Only names of exactly the copies' form are taken for copies, and they are
// ordered by the date and time in them: ordered by name, a copy of the 10th
// sorted before one of the 9th, and any name that began with the base and a
// blank was deleted.
void FileTarget::removeOldLogs() {
    const char16_t separator = platform::pathSeparator();
    std::u16string extension;
    // An extension found in a folder name above the file is not the file's.
    if (!platform::pathExtension(filePath_, extension) || extension.find(separator) != std::u16string::npos)
        extension.clear();
    std::u16string stem = filePath_;
    platform::pathRemoveExtension(stem);
    const std::size_t lastSeparator = stem.rfind(separator);
    const std::u16string folder = lastSeparator == std::u16string::npos ? u"" : stem.substr(0, lastSeparator);
    const std::u16string base = lastSeparator == std::u16string::npos ? stem : stem.substr(lastSeparator + 1);
    const std::u16string liveName = base + extension;

    CopyStamp days[2];
    const bool daysKnown = recentDays(days);

    std::vector<std::u16string> names;
    if (!platform::listMatchingEntries(folder + separator + base + u"*", names))
        return;
    std::vector<std::pair<CopyStamp, std::u16string>> recent;
    bool liveFound = false;
    for (const std::u16string& name : names) {
        CopyStamp stamp;
        if (platform::compareUserText(name, liveName) == 0) {
            liveFound = true;
            continue;
        }
        if (!parseCopyName(name, base, extension, stamp))
            continue;  // not the library's
        const std::u16string path = folder + separator + name;
        if (!daysKnown || stamp.sameDay(days[0]) || stamp.sameDay(days[1]))
            recent.emplace_back(stamp, path);
        else
            platform::deleteFilePath(path);
    }

    // The live log is always among the three kept, newest first.
    const std::size_t copiesKept = liveFound ? kLogsKept - 1 : kLogsKept;
    std::sort(recent.begin(), recent.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });
    for (std::size_t i = copiesKept; i < recent.size(); ++i)
        platform::deleteFilePath(recent[i].second);
}

} // namespace mira
