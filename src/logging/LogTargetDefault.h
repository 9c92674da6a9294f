// The file log target: appends the lines of its channel to one log file,
// UTF-16LE with a byte-order mark and "\r\n" line ends. Several processes may
// append to files of the same name at once; the file's named lock
// (LogFileLock) serialises whole records.
//
// Who implements what:
// - src/logging/LogTargetDefault.cpp: construction, open, close, write,
//   writeLine and the file steps (openFile, hasUtf16Mark, setFileAside,
//   truncateLogFile, useTempFolder, reparseState).
// - src/logfiles/LogFileNames.cpp: setInstallLogFolder.
// - the rotation and environment files (src/logfiles/LogRotation.cpp,
//   EnvironmentHeader.cpp, UiLanguage.cpp, OldLogRemoval.cpp): checkLogSize,
//   copyLogFile, removeOldLogs, buildEnvironmentHeader and
//   writeEnvironmentHeader, together with LogTargetBase::readLevelSwitches
//   (src/logfiles/LevelSwitches.cpp).
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logfiles/LogFileLock.h"
#include "logging/LogTargetBase.h"
#include "logging/TargetNotices.h"
#include "logging/ShownText.h"

namespace mira {

// A short description of the machine, written at the top of a log file
// after every rotation. Entries are written in ascending code-unit order of
// their labels, each line the label followed directly by the value.
struct EnvironmentHeader {
    std::u16string topLine;              // empty: not written
    std::map<std::u16string, std::u16string> entries;
    std::u16string bottomLine;           // empty: not written
    // Only on a header handed to writeEnvironmentHeader: true merges it into
    // storedHeader for good, false writes it instead of storedHeader.
    bool merge = false;
};

// What lies on the way to a path, as reparseState reports it.
enum ReparseState : int {
    kNoReparsePoint = 0,
    kFileIsReparsePoint = 1,     // the file itself; it may be deleted and recreated
    kFolderIsReparsePoint = 2,   // a folder above it; the path is refused
};

class LogTargetDefault : public LogTargetBase {
public:
    static constexpr int64_t kSizeCheckInterval = 900;   // seconds of record time
    static constexpr std::size_t kMessageBuffer = 4095;  // units, terminator included

    // Channel "WQSetup"; opens no file.
    LogTargetDefault();
    ~LogTargetDefault() override;

    // Target interface.
    bool openFile(FileHandle& handle) override;
    bool open() override;
    bool close() override;
    bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
               const char16_t* component, const char* tag1, const char* tag2, const char* format, va_list* args,
               uint64_t timeMs, bool lock) override;
    bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
               const char16_t* component, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
               va_list* args, uint64_t timeMs, bool lock) override;
    // Clears headerPending and writes the header as records through the wide
    // write, with no tags, time 0 and the given lock flag.
    void writeEnvironmentHeader(LogLevel level, const char16_t* process, const char16_t* source,
                                const char16_t* module, const char16_t* component,
                                const EnvironmentHeader* extra, bool lock) override;
    // One finished line and its line end, appended at the end of the file.
    virtual void writeLine(const std::string& line);
    virtual void writeLine(const std::u16string& line);

    // Points the target at "Install.log" in the folder (null or empty: the
    // temp folder's "SkylineSuite\NSS") and makes sure the file can be
    // opened. Returns fileUsable.
    bool setInstallLogFolder(const char16_t* folder);

    // File steps.
    // True when the file at filePath starts with FF FE or FE FF, or cannot be read.
    bool hasUtf16Mark();
    // Renames the file at filePath to its time-stamped name, unless that
    // name is taken or a reparse point is in the way.
    bool setFileAside();
    // Empties the file at filePath; true also when it could not be opened.
    bool truncateLogFile();
    // filePath := the user's temp folder (created if missing) + fileName.
    bool useTempFolder();
    // Links in and above a folder the system gives (platform/KnownFolders.h)
    // are its layout and not looked at.
    static ReparseState reparseState(const std::u16string& path);

    // Says a refusal once: at once on the debugger output, and as a WARN
    // record before the target's next record in its log.
    void tell(const std::u16string& notice);

    // Rotation and environment hooks. checkLogSize, copyLogFile and
    // removeOldLogs run only under the file's lock.
    // False when the live log's size cannot be read; true when it is below
    // the limit; after a rotation, the result of reopening the file.
    bool checkLogSize();
    // The size at which checkLogSize rotates the live log; it depends on
    // the threshold.
    int64_t sizeLimit() const;
    bool copyLogFile(const std::u16string& source, const std::u16string& destination);
    void removeOldLogs();
    // Fills storedHeader; run once by construction.
    void buildEnvironmentHeader();

    std::unique_ptr<LogFileLock> fileLock;  // created by open(), released by close()
    EnvironmentHeader storedHeader;
    bool headerPending = false;     // write storedHeader before the next record
    // False after a lock wait timed out: later records only try the lock
    // until one obtains it. Any thread of the process may clear it. A lock
    // that cannot be created leaves it alone: records then go without one.
    std::atomic<bool> lockUsable{true};
    int64_t lastCheckTime = 0;      // seconds since 1970-01-01 UTC
    int64_t lastRecordTime = 0;     // seconds since 1970-01-01 UTC
    int64_t bytesSinceCheck = 0;    // written by this target since its last size check
    CredentialNames credentialKeys;

protected:
    // Where a notice goes at once.
    virtual void tellDebugger(const std::u16string& notice);

private:
    // A link at the path is deleted; one on the way refuses the path, and
    // the refusal is told.
    bool clearReparsePoint(const std::u16string& path);
    // The notices not yet in the log, as records with the columns of the
    // record that follows them.
    void writeNotices(const char16_t* process, const char16_t* source, const char16_t* module,
                      const char16_t* component, uint64_t timeMs);
    // Lays out, masks and writes one record whose message is text.
    void writeRecord(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
                     const char16_t* component, const char16_t* tag1, const char16_t* tag2,
                     const std::u16string& text, uint64_t timeMs, TextOrigin origin);
    // One record under the file's lock (when asked), after a pending header.
    void writeLocked(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
                     const char16_t* component, const char16_t* tag1, const char16_t* tag2,
                     const std::u16string& text, uint64_t timeMs, bool lock, TextOrigin origin);
    // A record's turn at the file: under the file's lock; without it, when
    // the lock cannot be had; or none, when it is held elsewhere too long.
    // Without the file's lock, unlocked holds the target's own for the record.
    enum class RecordTurn { kLocked, kUnlocked, kDropped };
    RecordTurn beginLockedRecord(std::unique_lock<std::recursive_mutex>& unlocked);
    bool sizeCheckDue() const;
    void tellLockRefused();
    // One finished record's bytes, line end included, at the end of the file.
    void appendRecord(const std::string& bytes);
    // Waits for the file's lock, or only tries it after a time-out.
    bool obtainLock();
    // After a lock whose owner died holding it: cuts off what that owner
    // left of a record after the file's last line end.
    void dropPartialRecord();
    // openFile's steps, run under the file's lock.
    bool openFileLocked(FileHandle& handle);
    void releaseResources();

    bool sizeCheckRunning = false;  // checkLogSize is on the stack of the lock's owner
    // Records without the file's lock take their turns here; a record's own
    // logging (a failed deletion) may come back into the target.
    std::recursive_mutex unlockedRecords_;
    TargetNotices notices_;

public:
    // Storage that one record after another lays its text out in (see
    // Borrowed in the .cpp): a record needs no allocation of its own.
    template <typename Text> struct Reusable {
        Text text;
        std::atomic<bool> busy{false};
    };

private:
    Reusable<std::u16string> messageBuffer_;
    Reusable<std::u16string> lineBuffer_;
    Reusable<std::string> bytesBuffer_;
};

} // namespace mira
