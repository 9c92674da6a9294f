#include "logfiles/OwnerDeathRepair.h"

#include <algorithm>
#include <vector>

#include "logfiles/CopyNames.h"
#include "logfiles/LogFile.h"
#include "logfiles/LogFileBytes.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "util/Decimal.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// The bytes of the file at path from offset on, exactly count of them.
bool readBytesAt(const std::u16string& path, int64_t offset, std::size_t count, std::string& bytes) {
    FileHandle reader = nullptr;
    if (!platform::openFileForReading(path, reader))
        return false;
    std::string read(count, '\0');
    std::size_t got = 0;
    const bool whole = count == 0 || (platform::readFileAt(reader, offset, &read[0], count, got) && got == count);
    platform::closeFile(reader);
    if (whole)
        bytes.swap(read);
    return whole;
}

// Cuts off what follows the last line end of the file of size bytes
// through writer; the size it has then.
int64_t dropPartialRecord(const std::u16string& livePath, FileHandle writer, int64_t size) {
    const std::string lineEnd(kLineEnd, sizeof kLineEnd);
    if (size <= kMarkSize)
        return size;
    // A record is far shorter than this; a longer tail without a line end is
    // left as it is.
    constexpr int64_t kTailWindow = 64 * 1024;
    const int64_t start = std::max(kMarkSize, size - kTailWindow);
    std::string tail;
    if (!readBytesAt(livePath, start, static_cast<std::size_t>(size - start), tail) ||
        tail.compare(tail.size() - std::min(tail.size(), lineEnd.size()), lineEnd.size(), lineEnd) == 0)
        return size;
    std::size_t end = tail.rfind(lineEnd);
    // A line end starts on a code unit, at an even offset of the file.
    while (end != std::string::npos && (start + static_cast<int64_t>(end)) % 2 != 0)
        end = end == 0 ? std::string::npos : tail.rfind(lineEnd, end - 1);
    int64_t kept = size;
    if (end != std::string::npos)
        kept = start + static_cast<int64_t>(end + lineEnd.size());
    else if (start == kMarkSize)
        kept = kMarkSize;
    return kept != size && platform::setFileSize(writer, kept) ? kept : size;
}

// The rotation emptied the live log only after the copy was complete. Until
// then the copy is the start of the live log, byte for byte; once emptied,
// the live log starts again with other records. Only a copy that the live
// log holds whole may go: any byte of it found nowhere else would be lost.
bool liveLogHolds(const std::u16string& livePath, FileHandle copy, int64_t copied) {
    FileHandle live = nullptr;
    if (!platform::openFileForReading(livePath, live))
        return false;  // a missing live log too
    constexpr std::size_t kChunk = 64 * 1024;
    std::string ours(kChunk, '\0'), theirs(kChunk, '\0');
    bool same = true;
    for (int64_t at = 0; same && at < copied; at += static_cast<int64_t>(kChunk)) {
        const std::size_t count = static_cast<std::size_t>(std::min<int64_t>(kChunk, copied - at));
        std::size_t gotCopy = 0, gotLive = 0;
        same = platform::readFileAt(copy, at, &ours[0], count, gotCopy) && gotCopy == count &&
               platform::readFileAt(live, at, &theirs[0], count, gotLive) && gotLive == count &&
               ours.compare(0, count, theirs, 0, count) == 0;
    }
    platform::closeFile(live);
    return same;
}

// "<log>.rotation.tmp" and "<log>.rotation.<n>.tmp": the names a rotation
// copies under.
bool temporaryName(const std::u16string& name, const std::u16string& liveName) {
    const std::u16string head = liveName + u".rotation.";
    const std::u16string tail = u"tmp";
    if (name.size() < head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::u16string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    if (middle.empty())
        return true;
    if (middle.size() < 2 || middle.back() != u'.' || middle[0] == u'0')
        return false;
    for (std::size_t i = 0; i + 1 < middle.size(); ++i) {
        if (middle[i] < u'0' || middle[i] > u'9')
            return false;
    }
    return true;
}

void settleOne(const std::u16string& livePath, const std::u16string& temporary) {
    uint32_t attributes = 0;
    if (!platform::getFileAttributes(temporary, attributes) ||
        (attributes & (platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint)) != 0)
        return;
    // A pipe or another user's file does not open: left alone.
    FileHandle copy = nullptr;
    if (!platform::openFileForReading(temporary, copy))
        return;
    int64_t copied = 0;
    const bool held = platform::fileSize(copy, copied) && (copied == 0 || liveLogHolds(livePath, copy, copied));
    platform::closeFile(copy);
    if (held) {
        platform::deleteFilePath(temporary);
        return;
    }
    std::u16string named;
    renameToCopyName(temporary, livePath, named);
}

} // namespace

std::u16string temporaryCopyPath(const std::u16string& livePath) {
    // More than rotations ever leave: beyond it, the copy fails as on a taken name.
    constexpr unsigned kNumbers = 100;
    std::u16string path = livePath + u".rotation.tmp";
    for (unsigned number = 2; number <= kNumbers && platform::pathExists(path); ++number)
        path = livePath + u".rotation." + wqim::decimalText(static_cast<int64_t>(number)) + u".tmp";
    return path;
}

bool repairAfterDeath(const std::u16string& livePath) {
    settleTemporaryCopy(livePath);
    FileHandle writer = nullptr;
    if (!platform::openFileForWriting(livePath, platform::FileOpening::kOpenExisting, writer))
        return !platform::pathExists(livePath);
    bool empty = false;
    int64_t size = 0;
    if (platform::fileSize(writer, size)) {
        if (size == 0)
            writeMark(writer);
        else
            size = dropPartialRecord(livePath, writer, size);
        // Only the mark: most likely emptied by a rotation whose writer died
        // before it wrote the header.
        empty = size <= kMarkSize;
    }
    platform::closeFile(writer);
    return empty;
}

void settleTemporaryCopy(const std::u16string& livePath) {
    std::vector<std::u16string> names;
    if (!platform::listMatchingEntries(livePath + u".rotation*", names))
        return;
    const std::u16string liveName = platform::pathFileName(livePath);
    const std::u16string folder = livePath.substr(0, livePath.size() - liveName.size());
    for (const std::u16string& name : names) {
        if (temporaryName(name, liveName))
            settleOne(livePath, folder + name);
    }
}

} // namespace mira
