#include "logfiles/OwnerDeathRepair.h"

#include <algorithm>

#include "logfiles/CopyNames.h"
#include "logfiles/LogFile.h"
#include "logfiles/LogFileBytes.h"
#include "platform/Files.h"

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
// the live log starts again with other records, and at the copy's end it
// has none of the copy's bytes.
bool liveLogHolds(const std::u16string& livePath, const std::u16string& path, int64_t copied) {
    int64_t live = 0;
    if (!platform::fileSizeAt(livePath, live) || live < copied)
        return false;  // a missing live log too
    // A record's time, process and thread make a stretch of this length
    // unique to the one file it was written to.
    constexpr int64_t kCompared = 4096;
    const int64_t from = std::max<int64_t>(0, copied - kCompared);
    std::string copyEnd, liveAt;
    return readBytesAt(path, from, static_cast<std::size_t>(copied - from), copyEnd) &&
           readBytesAt(livePath, from, static_cast<std::size_t>(copied - from), liveAt) && copyEnd == liveAt;
}

} // namespace

std::u16string temporaryCopyPath(const std::u16string& livePath) { return livePath + u".rotation.tmp"; }

bool repairAfterDeath(const std::u16string& livePath) {
    settleTemporaryCopy(livePath);
    FileHandle writer = nullptr;
    if (!platform::openFileForWriting(livePath, platform::FileOpening::kOpenExisting, writer))
        return false;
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
    const std::u16string temporary = temporaryCopyPath(livePath);
    if (!platform::pathExists(temporary))
        return;
    int64_t copied = 0;
    if (!platform::fileSizeAt(temporary, copied))
        return;  // unreadable: left to a later owner, and no rotation starts meanwhile
    if (copied == 0 || liveLogHolds(livePath, temporary, copied)) {
        platform::deleteFilePath(temporary);
        return;
    }
    std::u16string copy;
    renameToCopyName(temporary, livePath, copy);
}

} // namespace mira
