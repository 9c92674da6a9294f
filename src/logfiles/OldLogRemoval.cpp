#include "logfiles/OldLogRemoval.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "logfiles/CopyNames.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

constexpr std::size_t kLogsKept = 3;
constexpr uint64_t kTicksPerSecond = 10000000;

// A copy that may stay, with what orders it by when it was made.
struct Candidate {
    enum Rank { kJustMade, kMadeBefore, kBeforeAStepBack };
    std::u16string path;
    CopyStamp stamp;
    uint64_t writtenSeconds;  // of its file's last write; 0 when unknown
    Rank rank;

    // Written in one second, the names' date, time and number tell.
    static bool madeLater(const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.writtenSeconds != b.writtenSeconds)
            return a.writtenSeconds > b.writtenSeconds;
        return b.stamp < a.stamp;
    }
};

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

// Only names of exactly the copies' form are taken for copies: ordered by
// name, a copy of the 10th sorted before one of the 9th, and any name that
// began with the base and a blank was deleted. The copies kept are the ones
// made last, by when their files were written: a name's local time comes
// again when daylight saving time ends, and moves with the time zone.
void removeOldLogs(const std::u16string& livePath, const std::u16string& justMade) {
    const char16_t separator = platform::pathSeparator();
    std::u16string extension;
    // An extension found in a folder name above the file is not the file's.
    if (!platform::pathExtension(livePath, extension) || extension.find(separator) != std::u16string::npos)
        extension.clear();
    std::u16string stem = livePath;
    platform::pathRemoveExtension(stem);
    const std::size_t lastSeparator = stem.rfind(separator);
    const std::u16string folder = lastSeparator == std::u16string::npos ? u"" : stem.substr(0, lastSeparator);
    const std::u16string base = lastSeparator == std::u16string::npos ? stem : stem.substr(lastSeparator + 1);
    const std::u16string liveName = base + extension;

    CopyStamp days[2];
    const bool daysKnown = recentDays(days);
    // A copy written after the one just made was made before the clock went
    // back, so before every copy written since.
    uint64_t madeTicks = 0;
    const bool madeKnown = !justMade.empty() && platform::fileModifiedTime(justMade, madeTicks);

    std::vector<std::u16string> names;
    if (!platform::listMatchingEntries(folder + separator + base + u"*", names))
        return;
    std::vector<Candidate> candidates;
    bool liveFound = false;
    for (const std::u16string& name : names) {
        CopyStamp stamp;
        if (platform::compareUserText(name, liveName) == 0) {
            liveFound = true;
            continue;
        }
        if (!parseCopyName(name, base, extension, stamp))
            continue;  // not the library's
        Candidate copy{folder + separator + name, stamp, 0, Candidate::kMadeBefore};
        if (copy.path == justMade) {
            copy.rank = Candidate::kJustMade;
        } else if (daysKnown && stamp.dayBefore(days[1])) {
            // A later day than today is kept for the order made to judge:
            // only a clock that went back names a copy so.
            platform::deleteFilePath(copy.path);
            continue;
        }
        uint64_t ticks = 0;
        if (platform::fileModifiedTime(copy.path, ticks))
            copy.writtenSeconds = ticks / kTicksPerSecond;
        if (copy.rank != Candidate::kJustMade && madeKnown && copy.writtenSeconds > madeTicks / kTicksPerSecond)
            copy.rank = Candidate::kBeforeAStepBack;
        candidates.push_back(std::move(copy));
    }

    // The live log is always among the three kept; the copies made last
    // follow it.
    const std::size_t copiesKept = liveFound ? kLogsKept - 1 : kLogsKept;
    std::sort(candidates.begin(), candidates.end(), Candidate::madeLater);
    for (std::size_t i = copiesKept; i < candidates.size(); ++i)
        platform::deleteFilePath(candidates[i].path);
}

} // namespace mira
