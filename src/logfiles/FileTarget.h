// The file sink: appends the lines of its channel to one log file, UTF-16LE
// with a byte-order mark and "\r\n" line ends. Several processes may append
// to files of the same name at once; the file's named lock serialises whole
// turns, the size check and the rotation.
//
// It is composed of parts, each with one job, in the files named after it:
//   LogFile          the file: where it is, its handle, opening and cutting
//   LockUse          the use of the file's lock (LogFileLock): one wait, then tries
//   LogRotation      the size check and the rotation (SizeRotation)
//   OwnerDeathRepair what a writer that died holding the lock left
//   OldLogRemoval    the removal of old copies
//   EnvironmentHeader the header written at the top of a rotated log
//   TargetNotices    what the target says about itself
//   HeldRecords      the lines of records that found the lock held elsewhere
//   DropNotes        what a close dropped, told by the next writer
//   CommitQueue      the records of many threads written together
// FileTarget.cpp holds the turn that puts them together.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "logfiles/CommitQueue.h"
#include "logfiles/EnvironmentHeader.h"
#include "logfiles/HeldRecords.h"
#include "logfiles/LockUse.h"
#include "logfiles/LogFile.h"
#include "logfiles/LogRotation.h"
#include "logfiles/TargetNotices.h"
#include "logging/LogRecord.h"
#include "logging/LogTarget.h"

namespace mira {

class DebuggerOutputTarget;

class FileTarget : public LogTarget {
public:
    static constexpr const char16_t* kDefaultFileName = LogFile::kDefaultFileName;
    static constexpr int64_t kSizeCheckInterval = SizeRotation::kSizeCheckInterval;

    // Opens no file.
    explicit FileTarget(std::u16string channel = {});
    ~FileTarget() override;

    // Opens (or creates) the file and its lock, and checks its size: one
    // wait for the lock at most.
    bool open() override;
    // Releases the file and the lock; always true. Held lines are written
    // first, after one more wait for the lock.
    bool close() override;
    // At or above the threshold, in a turn at the file (CommitQueue.h): under
    // the file's lock, after a size check that is due, a pending environment
    // header, the held lines and the target's notices. Returns once the
    // record is in the file, or held.
    void write(const LogRecord& record) override;

    // The records one after the other in the file, in one turn.
    void writeTogether(const std::vector<std::unique_ptr<const LogRecord>>& records);

    // The debugger sink whose lines go out in this target's turns; null: none.
    void mirrorTo(DebuggerOutputTarget* debugger) { mirror_ = debugger; }

    // The file written from the next open; its lock is named after the
    // file's name. A bare name stands for that name in the user's temp folder.
    void useFile(const std::u16string& path) { file_.useFile(path); }
    // Points the target at the file and makes sure it can be opened: an
    // opened target goes on in the new file at once, another one creates it
    // (with its mark) and closes it again. False, and from then on the
    // target refuses to open, when it cannot be opened or path is empty.
    bool switchToFile(const std::u16string& path);

    const std::u16string& fileName() const { return file_.name(); }
    const std::u16string& filePath() const { return file_.path(); }
    // False after switchToFile failed; open() then refuses.
    bool usable() const { return usable_; }
    bool opened() const { return opened_; }
    bool hasFile() const { return file_.isOpen(); }
    bool hasLock() const { return lock_.made(); }
    // False after a lock wait timed out: later turns only try the lock
    // until one obtains it, and the lines of those that do not are held.
    bool lockUsable() const { return lock_.usable(); }
    // The environment header is written before the next record.
    bool headerPending() const { return headerPending_; }
    const EnvironmentHeader& storedHeader() const { return storedHeader_; }
    int64_t lastCheckTime() const { return rotation_.lastCheckTime(); }
    int64_t lastRecordTime() const { return rotation_.lastRecordTime(); }
    int64_t knownSize() const { return rotation_.knownSize(); }
    TargetNotices& notices() { return notices_; }

    // Opens or creates the file at filePath into file under the file's lock
    // (as LockUse grants it), with the mark a new file gets; a file in
    // another form is set aside first. True when the handle is usable.
    bool openFile(FileHandle& file);
    // Clears headerPending and writes the header (extra in its place, or
    // merged into the stored one for good: EnvironmentHeader.h) as records
    // of the level with the columns given, each taken literally; lock false:
    // the caller holds the file's lock, or does without it.
    void writeEnvironmentHeader(LogLevel level, const RecordColumns& columns, const EnvironmentHeader* extra,
                                bool lock);

    // The file steps (LogFile.h).
    bool setFileAside() { return file_.setAside(); }
    bool truncateLogFile() { return file_.truncate(); }
    bool useTempFolder() { return file_.useTempFolder(); }
    static ReparseState reparseState(const std::u16string& path) { return LogFile::reparseState(path); }

    // The rotation (LogRotation.h), under the file's lock where there is
    // one, and the removal of old copies after it.
    bool checkLogSize() { return rotation_.check(file_, threshold(), headerPending_, lock_.handle()); }
    int64_t sizeLimit() const { return SizeRotation::sizeLimit(threshold()); }
    bool copyLogFile(const std::u16string& source, const std::u16string& destination) {
        return SizeRotation::copyLogFile(file_, source, destination);
    }
    // justMade: the copy the rotation that calls it has just made, which
    // stays.
    void removeOldLogs(const std::u16string& justMade = {});
    std::u16string temporaryCopyPath() const;
    void settleTemporaryCopy();

private:
    // The one way tests reach the target's clocks, counters, threshold and
    // stored header (tests/support/FileTargetSeam.h); nothing in the
    // library uses it.
    friend struct FileTargetSeam;

    // steps(locked) under the file's lock as LockUse grants it, after the
    // repair of what a writer that died holding it left.
    template <typename Steps> bool underLock(Steps&& steps);
    bool openOwnFile();
    // Clears headerPending: the lines of the header to write.
    std::vector<std::u16string> takeHeaderLines(const EnvironmentHeader* extra);
    void addHeader(LogLevel level, const RecordColumns& columns, const EnvironmentHeader* extra);
    // One turn at the file for a batch of records, in the queue's order.
    void runTurn(CommitQueue::Batch& batch);
    // A turn's access to the file: under its lock; without it, when the
    // lock cannot be had; held, when it is held elsewhere past the wait.
    enum class Access { kLocked, kUnlocked, kHeld };
    Access beginTurn();
    // What the turn writes, in order, each as a record of the first
    // record's columns: the header, the held lines and the notices.
    void addPreamble(const RecordColumns& columns, bool locked);
    void addNotice(const RecordColumns& columns, const char16_t* format, ...);
    void addRecord(const LogRecord& record);
    // The turn's bytes at the end of the file in one append; when that
    // fails, each record on its own, so that a failure is its record's.
    void appendTurn(CommitQueue::Batch& batch, bool locked);
    bool appendBytes(const char* bytes, std::size_t size, bool locked);
    void holdBatch(CommitQueue::Batch& batch);
    void mirror(const LogRecord& record) const;
    // At close: held lines get one more wait; without the lock they are lost.
    void writeHeldBeforeClose();
    void tellDropped(int64_t records);
    // The records other writers dropped at their close, as notices for
    // this one's log (DropNotes.h); under the lock.
    void keepDropNotes();
    void releaseResources();

    TargetNotices notices_;
    LogFile file_{notices_};
    LockUse lock_{notices_};
    SizeRotation rotation_;
    HeldRecords held_;
    CommitQueue queue_;
    EnvironmentHeader storedHeader_;
    bool headerPending_ = false;
    bool usable_ = true;
    bool opened_ = false;
    bool dropNotesDue_ = false;  // at the first turn under the lock, and after each size check
    DebuggerOutputTarget* mirror_ = nullptr;

    // The turn's bytes and where each of its records lies in them; only
    // the thread whose turn it is touches them.
    struct Span {
        std::size_t offset;
        std::size_t size;
        CommitQueue::Entry* entry;
    };
    std::string turnBytes_;
    std::vector<Span> spans_;
};

} // namespace mira
