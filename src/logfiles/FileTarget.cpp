#include "logfiles/FileTarget.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "logfiles/DebuggerOutputTarget.h"
#include "logfiles/DropNotes.h"
#include "logfiles/OldLogRemoval.h"
#include "logfiles/OwnerDeathRepair.h"
#include "platform/ProcessIds.h"
#include "util/Decimal.h"

namespace mira {
namespace {

bool littleEndianMachine() {
    const uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The UTF-16LE bytes of a text appended, whatever the byte order of the machine.
void appendLittleEndian(std::string& bytes, const std::u16string& text) {
    const std::size_t start = bytes.size();
    bytes.resize(start + 2 * text.size());
    if (littleEndianMachine()) {
        std::memcpy(&bytes[start], text.data(), 2 * text.size());
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[start + 2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[start + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

// What one huge record made large is given back after its turn.
constexpr std::size_t kKeptCapacity = 64 * 1024;

} // namespace

FileTarget::FileTarget(std::u16string channel)
    : LogTarget(std::move(channel), kDefaultFileName), storedHeader_(makeEnvironmentHeader()) {}

FileTarget::~FileTarget() { releaseResources(); }

void FileTarget::releaseResources() {
    file_.close();
    lock_.close();
}

bool FileTarget::switchToFile(const std::u16string& path) {
    if (path.empty()) {
        usable_ = false;
        return false;
    }
    file_.close();
    file_.setPath(path);
    // The lock is the file's: another file has another.
    if (lock_.made())
        lock_.make(file_.path());
    if (opened_) {
        usable_ = openOwnFile();
    } else {
        FileHandle probe = nullptr;
        usable_ = openFile(probe);
        if (usable_)
            wqim::platform::closeFile(probe);
    }
    return usable_;
}

// Processes that start together may all find no file, or one that its
// creator has not marked yet: finding, creating and marking the file is one
// step under the file's lock. Without the lock (held elsewhere for too
// long) the steps still run, as well as they can.
template <typename Steps> bool FileTarget::underLock(Steps&& steps) {
    if (!lock_.made())
        lock_.make(file_.path());
    bool abandoned = false;
    const bool locked = lock_.obtain(abandoned);
    if (abandoned && repairAfterDeath(file_.path()))
        headerPending_ = true;
    const bool result = steps(locked);
    if (locked)
        lock_.release();
    return result;
}

bool FileTarget::openFile(FileHandle& file) {
    return underLock([&](bool) { return file_.open(file); });
}

bool FileTarget::openOwnFile() {
    return underLock([&](bool) { return file_.open(); });
}

bool FileTarget::open() {
    if (!usable_)
        return false;
    if (file_.path().empty() && !file_.useTempFolder())
        return false;
    lock_.make(file_.path());
    rotation_.start(static_cast<int64_t>(std::time(nullptr)));
    dropNotesDue_ = true;
    const bool opened = underLock([this](bool locked) {
        if (!file_.isOpen() && !file_.open())
            return false;
        if (locked) {
            file_.followGeneration(lock_.handle());
            // A rotation cut short whose owner's death went untold (a
            // machine that stopped) is settled by the first writer after it.
            settleTemporaryCopy();
            checkLogSize();
        }
        return true;
    });
    rotation_.removeOldCopies(file_.path());
    opened_ = opened;
    return opened;
}

bool FileTarget::close() {
    CommitQueue::Entry closing(nullptr);
    queue_.commit(closing, [this](CommitQueue::Batch& batch) { runTurn(batch); });
    return true;
}

void FileTarget::write(const LogRecord& record) {
    if (!passes(record.level()))
        return;  // the lock is not touched
    CommitQueue::Entry entry(&record);
    queue_.commit(entry, [this](CommitQueue::Batch& batch) { runTurn(batch); });
}

void FileTarget::writeTogether(const std::vector<std::unique_ptr<const LogRecord>>& records) {
    std::vector<CommitQueue::Entry> entries(records.size());
    std::size_t count = 0;
    for (const auto& record : records) {
        if (passes(record->level()))
            entries[count++].record = record.get();
    }
    queue_.commit(entries.data(), count, [this](CommitQueue::Batch& batch) { runTurn(batch); });
}

void FileTarget::removeOldLogs(const std::u16string& justMade) { mira::removeOldLogs(file_.path(), justMade); }

std::u16string FileTarget::temporaryCopyPath() const { return mira::temporaryCopyPath(file_.path()); }

void FileTarget::settleTemporaryCopy() { mira::settleTemporaryCopy(file_.path()); }

FileTarget::Access FileTarget::beginTurn() {
    if (!lock_.hasHandle()) {
        // A lock that cannot be had must not silence the log: records go on
        // without it, one turn at a time in this process and one append
        // each, and only the rotation waits for it, asking again when a
        // check is due.
        if (!(rotation_.due(threshold()) && lock_.retry())) {
            // Nor does it stop the rotation: the live file takes its copy's
            // name, as a writer with the lock's own rotation would leave
            // this one's records in the copy too.
            if (!file_.isOpen())
                openOwnFile();
            else
                file_.followName();
            if (rotation_.due(threshold()) && rotation_.check(file_, threshold(), headerPending_, nullptr))
                rotation_.checked();
            return Access::kUnlocked;
        }
    }
    bool abandoned = false;
    if (!lock_.obtain(abandoned))
        return Access::kHeld;  // held elsewhere past the wait
    if (abandoned && repairAfterDeath(file_.path()))
        headerPending_ = true;
    // Another writer's rotation gave the file this one writes its copy's
    // name: on in the live log.
    file_.followGeneration(lock_.handle());
    if (rotation_.due(threshold()) && checkLogSize()) {
        rotation_.checked();
        dropNotesDue_ = true;
    }
    // Looked for in the turn that writes them, so that none is taken and
    // then lost.
    if (dropNotesDue_) {
        dropNotesDue_ = false;
        keepDropNotes();
    }
    // A rotation whose reopening failed left no file: without another try
    // every later record, the summary among them, would be lost.
    if (!file_.isOpen())
        file_.open();
    return Access::kLocked;
}

void FileTarget::runTurn(CommitQueue::Batch& batch) {
    const LogRecord* first = nullptr;
    bool closing = false;
    for (const CommitQueue::Entry* entry : batch) {
        if (!entry->record)
            closing = true;
        else if (!first)
            first = entry->record;
    }
    if (first && opened_) {
        const Access access = beginTurn();
        if (access == Access::kHeld) {
            holdBatch(batch);
        } else {
            turnBytes_.clear();
            spans_.clear();
            addPreamble(first->columns(), access == Access::kLocked);
            appendTurn(batch, access == Access::kLocked);
            if (access == Access::kLocked)
                lock_.release();
            rotation_.removeOldCopies(file_.path());
            if (turnBytes_.capacity() > kKeptCapacity)
                std::string().swap(turnBytes_);
        }
    }
    if (closing) {
        writeHeldBeforeClose();
        releaseResources();
        opened_ = false;
    }
}

void FileTarget::addPreamble(const RecordColumns& columns, bool locked) {
    // Mid-rotation, or after a failed reopening, there is no file to take
    // the header yet: it stays pending.
    if (headerPending_ && file_.isOpen())
        addHeader(kLevelInfo, columns, nullptr);
    // The held lines follow the header, which starts a rotated log, and
    // precede the notice of those dropped after them.
    if (locked && file_.isOpen() && !held_.empty()) {
        const HeldRecords::Taken taken = held_.take();
        turnBytes_ += taken.bytes;
        if (taken.dropped > 0)
            tellDropped(taken.dropped);
    }
    if (notices_.pending() && file_.isOpen()) {
        // A notice names paths that are not the library's: it is shown as a
        // caller's text is.
        for (const std::u16string& notice : notices_.take())
            addNotice(columns, u"%s", notice.c_str());
    }
}

void FileTarget::addNotice(const RecordColumns& columns, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const LogRecord notice(kLevelWarn, columns, RecordText<char16_t>{nullptr, nullptr, format, &args});
    va_end(args);
    addRecord(notice);
}

void FileTarget::addRecord(const LogRecord& record) {
    appendLittleEndian(turnBytes_, record.lineWithEnd());
    rotation_.recorded(record.seconds());
    mirror(record);
}

void FileTarget::mirror(const LogRecord& record) const {
    if (mirror_ && mirror_->takes(record.level()))
        mirror_->writeLine(record.line());
}

void FileTarget::writeEnvironmentHeader(LogLevel level, const RecordColumns& columns, const EnvironmentHeader* extra,
                                        bool lock) {
    if (lock) {
        for (const std::u16string& line : takeHeaderLines(extra))
            write(LogRecord(level, columns, RecordText<char16_t>{nullptr, nullptr, line.c_str(), nullptr}));
        return;
    }
    turnBytes_.clear();
    addHeader(level, columns, extra);
    if (file_.isOpen())
        appendBytes(turnBytes_.data(), turnBytes_.size(), lock_.hasHandle());
}

std::vector<std::u16string> FileTarget::takeHeaderLines(const EnvironmentHeader* extra) {
    headerPending_ = false;
    if (extra && !extra->merge)
        return environmentHeaderLines(*extra);
    if (extra)
        mergeEnvironmentHeader(storedHeader_, *extra);
    return environmentHeaderLines(storedHeader_);
}

void FileTarget::addHeader(LogLevel level, const RecordColumns& columns, const EnvironmentHeader* extra) {
    for (const std::u16string& line : takeHeaderLines(extra)) {
        const LogRecord record(level, columns, RecordText<char16_t>{nullptr, nullptr, line.c_str(), nullptr});
        if (passes(level))
            addRecord(record);
    }
}

void FileTarget::appendTurn(CommitQueue::Batch& batch, bool locked) {
    // A turn of one record and nothing before it, the rule with one thread,
    // appends the record's own bytes.
    if (batch.size() == 1 && batch.front()->record && turnBytes_.empty() && littleEndianMachine()) {
        CommitQueue::Entry& entry = *batch.front();
        const std::u16string& line = entry.record->lineWithEnd();
        rotation_.recorded(entry.record->seconds());
        mirror(*entry.record);
        entry.written = file_.isOpen() && appendBytes(reinterpret_cast<const char*>(line.data()), 2 * line.size(), locked);
        return;
    }
    const std::size_t preamble = turnBytes_.size();
    for (CommitQueue::Entry* entry : batch) {
        if (!entry->record)
            continue;
        const std::size_t offset = turnBytes_.size();
        appendLittleEndian(turnBytes_, entry->record->lineWithEnd());
        spans_.push_back({offset, turnBytes_.size() - offset, entry});
        rotation_.recorded(entry->record->seconds());
    }
    for (const Span& span : spans_)
        mirror(*span.entry->record);
    if (!file_.isOpen())
        return;  // nothing takes them: lost, as a failed write loses them
    if (appendBytes(turnBytes_.data(), turnBytes_.size(), locked)) {
        for (const Span& span : spans_)
            span.entry->written = true;
    } else if (spans_.size() > 1 || preamble > 0) {
        // A part that fits (a disk nearly full) is still written whole.
        if (preamble > 0)
            appendBytes(turnBytes_.data(), preamble, locked);
        for (const Span& span : spans_)
            span.entry->written = appendBytes(turnBytes_.data() + span.offset, span.size, locked);
    }
}

bool FileTarget::appendBytes(const char* bytes, std::size_t size, bool locked) {
    if (size == 0)
        return true;
    if (!locked) {
        // The file's own size: every writer's bytes count toward the check.
        int64_t sizeAfter = rotation_.knownSize();
        const bool appended = file_.appendUnlocked(bytes, size, sizeAfter);
        if (appended)
            rotation_.appended(sizeAfter);
        return appended;
    }
    int64_t sizeAfter = rotation_.knownSize();
    const bool appended =
        file_.append(bytes, size, lock_.handle(), rotation_.exactSizeFrom(threshold()), sizeAfter);
    rotation_.appended(sizeAfter);
    return appended;
}

void FileTarget::holdBatch(CommitQueue::Batch& batch) {
    // Neither the host's time nor the line is lost; the debugger output is
    // no file, and its lines go out at once.
    std::string bytes;
    for (CommitQueue::Entry* entry : batch) {
        if (!entry->record)
            continue;
        bytes.clear();
        appendLittleEndian(bytes, entry->record->lineWithEnd());
        held_.hold(bytes, entry->record->timeMs());
        mirror(*entry->record);
    }
}

void FileTarget::writeHeldBeforeClose() {
    if (held_.empty())
        return;
    // The one wait a close may cost the host.
    bool abandoned = false;
    if (file_.isOpen() && lock_.hasHandle() && lock_.waitOnce(abandoned)) {
        if (abandoned && repairAfterDeath(file_.path()))
            headerPending_ = true;
        file_.followGeneration(lock_.handle());
        const HeldRecords::Taken taken = held_.take();
        appendBytes(taken.bytes.data(), taken.bytes.size(), true);
        if (taken.dropped > 0)
            tellDropped(taken.dropped);
        lock_.release();
        return;
    }
    const HeldRecords::Taken lost = held_.take();
    tellDropped(lost.records + lost.dropped);
    leaveDropNote(file_.path(), {lost.records + lost.dropped, lost.sinceMs, wqim::platform::currentProcessId()});
}

void FileTarget::keepDropNotes() {
    for (const DroppedAtClose& note : takeDropNotes(file_.path()))
        notices_.keep(dropNotice(note));
}

void FileTarget::tellDropped(int64_t records) {
    notices_.tellOccurrence(wqim::decimalText(records) + (records == 1 ? u" record was" : u" records were") +
                            u" dropped while the log's lock was held elsewhere");
}

} // namespace mira
