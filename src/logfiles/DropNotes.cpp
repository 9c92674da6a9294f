/*
 * Carries the count of dropped records from a closing writer to a later one through small text
 * files beside the log. leaveDropNote writes one note per call, takeDropNotes reads the notes back
 * and deletes them, and dropNotice words a note for the log. noteText and parseNote must keep to
 * one format, since the process that reads a note may not be the one that wrote it.
 */
#include "logfiles/DropNotes.h"

#include <atomic>
#include <cstdint>

#include "logging/LineFormat.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "util/Decimal.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// "Install.log.dropped-<process>-<n>": never the form of a copy, and beside
// the log, where every writer of it looks.
constexpr char16_t kNoteInfix[] = u".dropped-";
// The text of a note, "WQIM dropped <records> <since> <process>\n";
// anything else in such a file is not a note.
constexpr char kNoteWord[] = "WQIM dropped";

std::string noteText(const DroppedAtClose& dropped) {
    std::string text = kNoteWord;
    for (const uint64_t number : {static_cast<uint64_t>(dropped.records), dropped.sinceMs,
                                  static_cast<uint64_t>(dropped.process)})
        text += " " + std::to_string(number);
    return text + "\n";
}

// The numbers of a note's text, each decimal digits only.
bool parseNote(const std::string& text, DroppedAtClose& note) {
    if (text.compare(0, sizeof kNoteWord - 1, kNoteWord) != 0 || text.empty() || text.back() != '\n')
        return false;
    uint64_t numbers[3] = {};
    std::size_t at = sizeof kNoteWord - 1;
    for (uint64_t& number : numbers) {
        if (at >= text.size() || text[at] != ' ')
            return false;
        const std::size_t start = ++at;
        // Nineteen digits cannot overflow 64 bits, as 9999999999999999999 is below 2^64; a
        // twentieth digit stays unread and then fails, being neither the blank nor the end
        // expected next.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 19)
            number = number * 10 + static_cast<uint64_t>(text[at++] - '0');
        if (at == start)
            return false;
    }
    // Only the closing newline may be left. A count of zero is refused, and the ranges make the
    // casts below lossless.
    if (at + 1 != text.size() || numbers[0] == 0 || numbers[0] > static_cast<uint64_t>(INT64_MAX) ||
        numbers[2] > UINT32_MAX)
        return false;
    note = {static_cast<int64_t>(numbers[0]), numbers[1], static_cast<uint32_t>(numbers[2])};
    return true;
}

} // namespace

bool leaveDropNote(const std::u16string& livePath, const DroppedAtClose& dropped) {
    static std::atomic<unsigned> counter{0};
    std::u16string notePath = livePath + kNoteInfix;
    wqim::appendDecimal(notePath, dropped.process);
    notePath += u"-";
    wqim::appendDecimal(notePath, dropped.sinceMs);
    notePath += u"-";
    // The counter tells apart notes of this process with the same sinceMs: process 18012 with 5000
    // gives ".dropped-18012-5000-0" at the first call and would end in "-1" at the second.
    wqim::appendDecimal(notePath, counter.fetch_add(1));
    const std::string text = noteText(dropped);
    // Written beside its name and then given it, so that a reader never
    // finds half a note.
    platform::FileHandle file = nullptr;
    std::u16string temporary;
    if (!platform::createFileBeside(notePath, file, temporary))
        return false;
    const bool written = platform::writeFile(file, text.data(), text.size());
    platform::closeFile(file);
    if (written && platform::renameFile(temporary, notePath, platform::ExistingFile::kKeep))
        return true;
    // Reached after a failed write as well as a failed rename, so that neither leaves the
    // temporary file beside the log.
    platform::deleteFilePath(temporary);
    return false;
}

std::vector<DroppedAtClose> takeDropNotes(const std::u16string& livePath) {
    std::vector<DroppedAtClose> notes;
    const std::size_t separator = livePath.rfind(platform::pathSeparator());
    // The listed names come without their folder, so it is put back, separator included; a log
    // path with no separator leaves them relative.
    const std::u16string folder = separator == std::u16string::npos ? u"" : livePath.substr(0, separator + 1);
    std::vector<std::u16string> names;
    if (!platform::listMatchingEntries(livePath + kNoteInfix + u"*", names))
        return notes;
    for (const std::u16string& name : names) {
        const std::u16string path = folder + name;
        // Room for the longest text parseNote accepts: 12 characters of word, three times a blank
        // and 19 digits, and the newline make 73.
        char text[96] = {};
        std::size_t read = 0;
        DroppedAtClose note;
        if (!platform::readFileStart(path, text, sizeof text, read) || !parseNote(std::string(text, read), note))
            continue;
        if (platform::deleteFilePath(path))
            notes.push_back(note);  // else told by whoever removes it
    }
    return notes;
}

std::u16string dropNotice(const DroppedAtClose& dropped) {
    int64_t seconds = 0;
    std::u16string notice;
    wqim::appendDecimal(notice, dropped.records);
    notice += dropped.records == 1 ? u" record of process " : u" records of process ";
    wqim::appendDecimal(notice, dropped.process);
    notice += u", held since " + timePrefix(dropped.sinceMs, seconds) + u", ";
    notice += dropped.records == 1 ? u"was" : u"were";
    notice += u" dropped at its close while the log's lock was held elsewhere";
    return notice;
}

} // namespace mira
