// The file log target: appends the lines of its channel to one log file,
// UTF-16LE with a byte-order mark and "\r\n" line ends. Several processes may
// append to files of the same name at once; the file's named lock
// (LogFileLock.h) serialises whole records, the size check and the rotation.
//
// What it is made of, each in the file named after it: the target itself
// (FileTarget.cpp: opening, locking, writing), the size rotation
// (LogRotation.cpp), the repair of what a writer that died holding the lock
// left (OwnerDeathRepair.cpp), the removal of old copies
// (OldLogRemoval.cpp), the environment header (EnvironmentHeader.cpp) and
// the copies' names (CopyNames.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logfiles/EnvironmentHeader.h"
#include "logfiles/HeldRecords.h"
#include "logfiles/LogFileLock.h"
#include "logfiles/TargetNotices.h"
#include "logging/LogRecord.h"
#include "logging/LogTarget.h"
#include "platform/Files.h"

namespace mira {

using wqim::platform::FileHandle;

// A new or emptied log file starts with the mark; a failed write is not told.
void writeMark(FileHandle file);

// What lies on the way to a path, as reparseState reports it.
enum ReparseState : int {
    kNoReparsePoint = 0,
    kFileIsReparsePoint = 1,     // the file itself; it may be deleted and recreated
    kFolderIsReparsePoint = 2,   // a folder above it; the path is refused
};

class FileTarget : public LogTarget {
public:
    // The file a target writes until it is pointed elsewhere, in the user's
    // temp folder; its level switches are this name's (LevelSwitches.h).
    static constexpr const char16_t* kDefaultFileName = u"MIRA.log";
    static constexpr int64_t kSizeCheckInterval = 900;  // seconds of record time

    // Opens no file.
    explicit FileTarget(std::u16string channel = {});
    ~FileTarget() override;

    // Opens (or creates) the file and its lock, and checks its size.
    bool open() override;
    // Releases the file and the lock; always true. Held lines (HeldRecords.h)
    // are written first, after one more wait for the lock.
    bool close() override;
    // At or above the threshold: under the file's lock, after a size check
    // that is due, a pending environment header and the target's notices.
    void write(const LogRecord& record) override;

    // The file written from the next open; its lock is named after the
    // file's name. A bare name stands for that name in the user's temp folder.
    void useFile(const std::u16string& path);
    // Points the target at the file and makes sure it can be opened: an
    // opened target goes on in the new file at once, another one creates it
    // (with its mark) and closes it again. False, and from then on the
    // target refuses to open, when it cannot be opened or path is empty.
    bool switchToFile(const std::u16string& path);

    const std::u16string& fileName() const { return fileName_; }
    const std::u16string& filePath() const { return filePath_; }
    // False after switchToFile failed; open() then refuses.
    bool usable() const { return usable_; }
    bool opened() const { return opened_; }
    bool hasFile() const { return file_ != nullptr; }
    bool hasLock() const { return lock_ != nullptr; }
    // False after a lock wait timed out: later records only try the lock
    // until one obtains it, and the lines of those that do not are held.
    bool lockUsable() const { return lockUsable_; }
    // The environment header is written before the next record.
    bool headerPending() const { return headerPending_; }
    const EnvironmentHeader& storedHeader() const { return storedHeader_; }
    // Seconds since 1970-01-01 UTC: of the last completed size check, and of
    // the most recent line.
    int64_t lastCheckTime() const { return lastCheckTime_; }
    int64_t lastRecordTime() const { return lastRecordTime_; }
    // The live log's size after this target's last record, as the platform
    // reported it with the append: what every process wrote counts.
    int64_t knownSize() const { return knownSize_; }

    // Opens or creates the file at filePath into file, with the mark a new
    // file gets; a file in another form is set aside first. True when the
    // handle is usable. Derived targets may watch it.
    virtual bool openFile(FileHandle& file);
    // Clears headerPending and writes the header (extra in its place, or
    // merged into the stored one for good: EnvironmentHeader.h) as records
    // of the level with the columns given, each taken literally.
    void writeEnvironmentHeader(LogLevel level, const RecordColumns& columns, const EnvironmentHeader* extra,
                                bool lock);
    // One finished line, without line end, appended with its line end at
    // the end of the file.
    virtual void writeLine(const std::u16string& line);

    // The file steps.
    // Renames the file at filePath to its first free copy name, unless a
    // reparse point is in the way.
    bool setFileAside();
    // Cuts the file at filePath back to its mark, in one step, so that the
    // live log never lacks it; false when it was not cut.
    bool truncateLogFile();
    // filePath := the user's temp folder (created if missing) + fileName.
    bool useTempFolder();
    // Links in and above a folder the system gives (platform/KnownFolders.h)
    // are its layout and not looked at.
    static ReparseState reparseState(const std::u16string& path);

    // The rotation (LogRotation.cpp) and the removal of old copies
    // (OldLogRemoval.cpp); they run only under the file's lock.
    // False when the live log's size cannot be read; true when it is below
    // the limit; after a rotation, the result of reopening the file.
    bool checkLogSize();
    // The size at which checkLogSize rotates the live log; it depends on
    // the threshold.
    int64_t sizeLimit() const;
    bool copyLogFile(const std::u16string& source, const std::u16string& destination);
    // justMade: the copy the rotation that calls it has just made, which
    // stays.
    void removeOldLogs(const std::u16string& justMade = {});
    // Where a rotation's copy is written until it is complete and takes its
    // copy name: beside the live log, never taken for a copy.
    std::u16string temporaryCopyPath() const;
    // A temporary copy that a rotation cut short left: removed while the
    // live log still holds its records, else given its copy name.
    void settleTemporaryCopy();

protected:
    // Where a notice goes at once.
    virtual void tellDebugger(const std::u16string& notice);
    // One finished line, without line end, of a record that found the
    // file's lock held elsewhere: held for the next record that gets it.
    virtual void holdLine(const std::u16string& line);

private:
    // The one way tests reach the target's clocks, counters, threshold and
    // stored header (tests/support/FileTargetSeam.h); nothing in the
    // library uses it.
    friend struct FileTargetSeam;

    // Says a refusal once: at once on the debugger output, and as a WARN
    // record before the target's next record in its log.
    void tell(const std::u16string& notice);
    void tellLockRefused();
    // A link at the path is deleted; one on the way refuses the path, and
    // the refusal is told.
    bool clearReparsePoint(const std::u16string& path);
    // One record, under the file's lock when asked: the header lines and the
    // notices a record of the target writes inside its own turn go unlocked.
    void writeRecord(const LogRecord& record, bool lock);
    // The notices not yet in the log, as records with the columns of the
    // record that follows them.
    void writeNotices(const RecordColumns& columns);
    void writeNotice(const RecordColumns& columns, const char16_t* format, ...);
    // Lays out the record's line and writes it.
    void writeLineOf(const LogRecord& record);
    // A record's turn at the file: under the file's lock; without it, when
    // the lock cannot be had; held, when it is held elsewhere too long; or
    // none, when the target was never opened. Without the file's lock,
    // unlocked holds the target's own for the record.
    enum class RecordTurn { kLocked, kUnlocked, kHeld, kDropped };
    RecordTurn beginLockedRecord(std::unique_lock<std::recursive_mutex>& unlocked);
    bool sizeCheckDue() const;
    void sizeChecked();
    // One finished record's bytes, line end included, at the end of the file.
    void appendRecord(const std::string& bytes);
    // Waits for the file's lock, or only tries it after a time-out.
    bool obtainLock();
    bool waitForLock(uint32_t timeoutMs);
    // Inside a record's turn under the lock: the held lines, and the count
    // of those dropped told.
    void writeHeld();
    // At close: held lines get one more wait; without the lock they are lost.
    void writeHeldBeforeClose();
    void tellDropped(int64_t records);
    // After a lock whose owner died holding it (OwnerDeathRepair.cpp): its
    // rotation finished or undone, what it left of a record cut off, the
    // mark and a rotation's header put back.
    void repairAfterDeath();
    // Cuts off what follows the last line end of the file of size bytes
    // through writer; the size it has then.
    int64_t dropPartialRecord(FileHandle writer, int64_t size);
    // The live log emptied into a copy, whose path copy receives (empty
    // while it waits under its temporary name); false when the live log
    // keeps its records.
    bool rotate(std::u16string& copy);
    // The live log still holds the copied bytes of the copy at path.
    bool liveLogHolds(const std::u16string& path, int64_t copied) const;
    // openFile's steps, run under the file's lock.
    bool openFileLocked(FileHandle& file);
    // A file that is not empty and does not start with a UTF-16 mark.
    bool inAnotherForm() const;
    void releaseResources();

    std::u16string fileName_ = kDefaultFileName;
    std::u16string filePath_;  // empty: the temporary folder plus fileName_
    FileHandle file_ = nullptr;
    bool usable_ = true;
    bool opened_ = false;
    std::unique_ptr<LogFileLock> lock_;  // created by open(), released by close()
    EnvironmentHeader storedHeader_;
    bool headerPending_ = false;
    // Any thread of the process may clear it. A lock that cannot be created
    // leaves it alone: records then go without one.
    std::atomic<bool> lockUsable_{true};
    int64_t lastCheckTime_ = 0;
    int64_t lastRecordTime_ = 0;
    int64_t knownSize_ = 0;
    int64_t failedRotationSize_ = 0;  // the live log's size when its rotation last failed, else 0
    bool sizeCheckRunning_ = false;  // checkLogSize is on the stack of the lock's owner
    // Records without the file's lock take their turns here; a record's own
    // logging (a failed deletion) may come back into the target.
    std::recursive_mutex unlockedRecords_;
    TargetNotices notices_;
    HeldRecords held_;

    // Where one record after another puts its bytes (FileTarget.cpp); a
    // record that finds it in use has a buffer of its own.
    std::string bytes_;
    std::atomic<bool> bytesBusy_{false};
};

} // namespace mira
