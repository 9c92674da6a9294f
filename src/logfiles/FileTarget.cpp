#include "logfiles/FileTarget.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "logfiles/CopyNames.h"
#include "logfiles/LogFileBytes.h"
#include "platform/DebugOutput.h"
#include "platform/Errors.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "util/Decimal.h"
#include "util/FileOperations.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// Between the columns of a line.
const std::u16string kSeparator = u" | ";


bool isReparsePoint(const std::u16string& path) {
    uint32_t attributes = 0;
    return platform::getFileAttributes(path, attributes) && (attributes & platform::kFileAttributeReparsePoint) != 0;
}

bool littleEndianMachine() {
    const uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The UTF-16LE bytes of a text appended, whatever the byte order of the machine.
void appendLittleEndian(std::string& bytes, const char16_t* text, std::size_t length) {
    const std::size_t start = bytes.size();
    bytes.resize(start + 2 * length);
    if (littleEndianMachine()) {
        std::memcpy(&bytes[start], text, 2 * length);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        bytes[start + 2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[start + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

// A line's bytes as the file takes them, with its line end.
void appendLine(std::string& bytes, const std::u16string& line) {
    appendLittleEndian(bytes, line.data(), line.size());
    bytes.append(kLineEnd, sizeof kLineEnd);
}

// The target's byte buffer, emptied, for one record; a record that finds it
// in use (a header line written inside a record, a record of another thread
// without the lock) gets a buffer of its own.
class BorrowedBytes {
public:
    BorrowedBytes(std::string& bytes, std::atomic<bool>& busy)
        : shared_(bytes), busy_(busy), borrowed_(!busy.exchange(true, std::memory_order_acquire)) {
        text().clear();
    }
    ~BorrowedBytes() {
        if (!borrowed_)
            return;
        // One huge record does not keep its storage for the target's life.
        if (shared_.capacity() > kKeptCapacity)
            std::string().swap(shared_);
        busy_.store(false, std::memory_order_release);
    }
    BorrowedBytes(const BorrowedBytes&) = delete;
    BorrowedBytes& operator=(const BorrowedBytes&) = delete;
    std::string& text() { return borrowed_ ? shared_ : own_; }

private:
    static constexpr std::size_t kKeptCapacity = 64 * 1024;
    std::string& shared_;
    std::atomic<bool>& busy_;
    const bool borrowed_;
    std::string own_;
};

// Gives back the lock a record took, however the record ends.
class LockRelease {
public:
    explicit LockRelease(LogFileLock* lock) : lock_(lock) {}
    ~LockRelease() {
        if (lock_)
            lock_->release();
    }
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;

private:
    LogFileLock* lock_;
};

} // namespace

void writeMark(FileHandle file) { platform::writeFile(file, kMark, sizeof kMark); }

FileTarget::FileTarget(std::u16string channel)
    : LogTarget(std::move(channel), kDefaultFileName), storedHeader_(makeEnvironmentHeader()) {}

FileTarget::~FileTarget() { releaseResources(); }

void FileTarget::releaseResources() {
    if (file_) {
        platform::closeFile(file_);
        file_ = nullptr;
    }
    if (lock_) {
        lock_->closeHandle();
        lock_.reset();
    }
}

void FileTarget::useFile(const std::u16string& path) {
    fileName_ = platform::pathFileName(path);
    filePath_ = fileName_ == path ? std::u16string() : path;
}

bool FileTarget::switchToFile(const std::u16string& path) {
    if (path.empty()) {
        usable_ = false;
        return false;
    }
    filePath_ = path;
    if (file_) {
        platform::closeFile(file_);
        file_ = nullptr;
    }
    fileName_ = platform::pathFileName(filePath_);
    // The lock is the file's: another file has another.
    if (lock_) {
        lock_->closeHandle();
        if (opened_ && !lock_->create(filePath_))
            tellLockRefused();
    }
    if (opened_) {
        usable_ = openFile(file_);
    } else {
        FileHandle probe = nullptr;
        usable_ = openFile(probe);
        if (usable_)
            platform::closeFile(probe);
    }
    return usable_;
}

bool FileTarget::open() {
    if (!usable_)
        return false;
    if (filePath_.empty() && !useTempFolder())
        return false;
    if (!file_ && !openFile(file_))
        return false;
    if (!lock_)
        lock_ = std::make_unique<LogFileLock>();
    if (!lock_->create(filePath_))
        tellLockRefused();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    lastCheckTime_ = now;
    lastRecordTime_ = now;
    if (lock_->hasHandle() && obtainLock()) {
        // A rotation cut short whose owner's death went untold (a machine
        // that stopped) is settled by the first writer after it.
        settleTemporaryCopy();
        checkLogSize();
        lock_->release();
    }
    opened_ = true;
    return true;
}

bool FileTarget::close() {
    writeHeldBeforeClose();
    releaseResources();
    opened_ = false;
    return true;
}

bool FileTarget::useTempFolder() {
    std::u16string temp;
    if (!platform::tempFolderPath(temp))
        return false;
    if (!platform::pathIsDirectory(temp)) {
        const auto result = static_cast<uint32_t>(platform::createDirectoryTree(temp));
        if (result != 0 && result != platform::kErrorAlreadyExists && result != platform::kErrorFileExists)
            return false;
    }
    if (!platform::pathAppend(temp, fileName_))
        return false;
    filePath_ = temp;
    return true;
}

bool FileTarget::openFile(FileHandle& file) {
    // Processes that start together may all find no file, or one that its
    // creator has not marked yet: finding, creating and marking the file is
    // one step under the file's lock. Without the lock (held elsewhere for
    // too long) the steps still run, as well as they can.
    LogFileLock ownLock;
    LogFileLock* lock = lock_ ? lock_.get() : &ownLock;
    lock->create(filePath_);
    bool abandoned = false;
    const LockRelease release(lock->wait(LogFileLock::kWaitMilliseconds, abandoned) ? lock : nullptr);
    if (abandoned)
        repairAfterDeath();
    return openFileLocked(file);
}

bool FileTarget::inAnotherForm() const {
    unsigned char start[2] = {};
    std::size_t length = 0;
    // A file that cannot be read has nothing to set aside; an empty one is
    // one whose creator has not marked it yet.
    if (!platform::readFileStart(filePath_, start, sizeof start, length) || length == 0)
        return false;
    return !(length == 2 && ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF)));
}

bool FileTarget::openFileLocked(FileHandle& file) {
    if (inAnotherForm()) {
        if (file) {
            platform::closeFile(file);
            file = nullptr;
        }
        // Appending UTF-16 records to someone's file in another form would
        // spoil both; such a file is left alone.
        if (!setFileAside()) {
            tell(u"refusing the log file " + filePath_ + u": it is not a UTF-16 log and cannot be set aside");
            return false;
        }
    }
    if (!clearReparsePoint(filePath_))
        return false;
    if (platform::openFileForWriting(filePath_, platform::FileOpening::kOpenExisting, file)) {
        // Appended to as it is, unless nothing is in it yet.
        int64_t size = -1;
        if (platform::fileSize(file, size) && size == 0)
            writeMark(file);
        return true;
    }
    if (platform::openFileForWriting(filePath_, platform::FileOpening::kCreateNew, file)) {
        writeMark(file);
        return true;
    }
    // Made by someone else in between: theirs to mark.
    return platform::openFileForWriting(filePath_, platform::FileOpening::kOpenExisting, file);
}

bool FileTarget::clearReparsePoint(const std::u16string& path) {
    switch (reparseState(path)) {
    case kFolderIsReparsePoint:
        tell(u"refusing the log file " + path + u": a folder on its way is a link");
        return false;
    case kFileIsReparsePoint:
        if (wqim::FileUtils::deleteFile(path))
            return true;
        tell(u"refusing the log file " + path + u": it is a link that cannot be removed");
        return false;
    default: return true;
    }
}

void FileTarget::tell(const std::u16string& notice) {
    if (notices_.add(notice))
        tellDebugger(notice);
}

void FileTarget::tellDebugger(const std::u16string& notice) {
    platform::writeDebugOutput((u"WQIM: " + notice + u"\n").c_str());
}

void FileTarget::writeNotices(const RecordColumns& columns) {
    if (!notices_.pending() || !file_)
        return;
    for (const std::u16string& notice : notices_.take())
        writeNotice(columns, u"%s", notice.c_str());
}

// A notice names paths that are not the library's: it is shown as a
// caller's text is.
void FileTarget::writeNotice(const RecordColumns& columns, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const LogRecord notice(kLevelWarn, columns, RecordText<char16_t>{nullptr, nullptr, format, &args});
    writeLineOf(notice);
    va_end(args);
}

bool FileTarget::setFileAside() {
    if (reparseState(filePath_) != kNoReparsePoint || filePath_.empty())
        return false;
    std::u16string aside;
    return renameToCopyName(filePath_, filePath_, aside);
}

ReparseState FileTarget::reparseState(const std::u16string& path) {
    if (isReparsePoint(path))
        return kFileIsReparsePoint;
    std::u16string current = path;
    for (;;) {
        std::u16string parent = current;
        if (!platform::getParentPath(parent) || parent == current)
            break;
        if (platform::isGivenFolder(parent))
            break;
        if (isReparsePoint(parent))
            return kFolderIsReparsePoint;
        current = parent;
    }
    return kNoReparsePoint;
}

bool FileTarget::truncateLogFile() {
    if (!clearReparsePoint(filePath_))
        return false;
    if (file_) {
        platform::closeFile(file_);
        file_ = nullptr;
    }
    // Emptied and marked again in two steps, a log whose rotating writer
    // died in between had records of others appended without the mark.
    FileHandle truncated = nullptr;
    if (!platform::openFileForWriting(filePath_, platform::FileOpening::kOpenExisting, truncated))
        return false;
    const bool cut = platform::setFileSize(truncated, kMarkSize);
    platform::closeFile(truncated);
    return cut;
}

void FileTarget::tellLockRefused() {
    tell(lock_->refusal() + u"; records are written without it, and the log is not rotated until it can be had");
}

bool FileTarget::obtainLock() {
    // After a time-out the host must not be stalled again: records only try
    // the lock, and the first that gets it resumes waiting.
    return waitForLock(lockUsable_ ? LogFileLock::kWaitMilliseconds : 0);
}

bool FileTarget::waitForLock(uint32_t timeoutMs) {
    bool abandoned = false;
    const bool obtained = lock_->wait(timeoutMs, abandoned);
    lockUsable_ = obtained;
    if (obtained && abandoned)
        repairAfterDeath();
    return obtained;
}

bool FileTarget::sizeCheckDue() const {
    // A busy log reaches the size limit long before fifteen minutes pass.
    return lastRecordTime_ - lastCheckTime_ >= kSizeCheckInterval || knownSize_ >= sizeLimit() + failedRotationSize_;
}

void FileTarget::sizeChecked() {
    lastCheckTime_ = lastRecordTime_;
    knownSize_ = 0;
}

FileTarget::RecordTurn FileTarget::beginLockedRecord(std::unique_lock<std::recursive_mutex>& unlocked) {
    if (!lock_)
        return RecordTurn::kDropped;  // never opened
    if (!lock_->hasHandle()) {
        // A lock that cannot be had must not silence the log: records go on
        // without it, one at a time in this process and one append each, and
        // only the rotation waits for it, asking again when a check is due.
        unlocked = std::unique_lock<std::recursive_mutex>(unlockedRecords_);
        if (!lock_->hasHandle() && !(sizeCheckDue() && lock_->create(filePath_))) {
            if (sizeCheckDue())
                sizeChecked();
            if (!file_)
                openFile(file_);
            return RecordTurn::kUnlocked;
        }
        unlocked.unlock();
    }
    if (!obtainLock())
        return RecordTurn::kHeld;  // held elsewhere past the wait
    if (sizeCheckDue() && checkLogSize())
        sizeChecked();
    // A rotation whose reopening failed left no file: without another try
    // every later record, the summary among them, would be lost.
    if (!file_ && !sizeCheckRunning_)
        openFile(file_);
    return RecordTurn::kLocked;
}

void FileTarget::write(const LogRecord& record) { writeRecord(record, true); }

void FileTarget::writeRecord(const LogRecord& record, bool lock) {
    if (!passes(record.level()))
        return;  // the lock is not touched
    // The message is expanded and protected before the file's lock is
    // taken, which other processes wait for; the line takes its time once
    // the lock is had.
    record.shownMessage();
    std::unique_lock<std::recursive_mutex> unlocked;
    const RecordTurn turn = lock ? beginLockedRecord(unlocked) : RecordTurn::kUnlocked;
    if (turn == RecordTurn::kDropped)
        return;
    if (turn == RecordTurn::kHeld) {
        // Neither the host's time nor the line is lost.
        holdLine(record.line(kSeparator));
        return;
    }
    const LockRelease release(turn == RecordTurn::kLocked ? lock_.get() : nullptr);
    // Mid-rotation, or after a failed reopening, there is no file to take
    // the header yet: it stays pending.
    if (headerPending_ && !sizeCheckRunning_ && file_)
        writeEnvironmentHeader(kLevelInfo, record.columns(), nullptr, false);
    // The held lines follow the header, which starts a rotated log, and
    // precede the notice of those dropped after them. Header lines come
    // inside this turn.
    if (lock)
        writeHeld();
    writeNotices(record.columns());
    writeLineOf(record);
}

void FileTarget::writeLineOf(const LogRecord& record) {
    const std::u16string& line = record.line(kSeparator);
    lastRecordTime_ = record.seconds();
    writeLine(line);
}

// The line and its line end go to the file in one write: a writer killed
// in between, or a disk that fills, cannot leave a line without its end for
// the next record to be glued to.
void FileTarget::writeLine(const std::u16string& line) {
    BorrowedBytes bytes(bytes_, bytesBusy_);
    appendLine(bytes.text(), line);
    appendRecord(bytes.text());
}

void FileTarget::holdLine(const std::u16string& line) {
    BorrowedBytes bytes(bytes_, bytesBusy_);
    appendLine(bytes.text(), line);
    held_.hold(bytes.text());
}

void FileTarget::writeHeld() {
    // Mid-rotation, or without a file, they stay held for a later turn.
    if (sizeCheckRunning_ || !file_ || held_.empty())
        return;
    const HeldRecords::Taken taken = held_.take();
    if (!taken.bytes.empty())
        appendRecord(taken.bytes);
    if (taken.dropped > 0)
        tellDropped(taken.dropped);
}

void FileTarget::writeHeldBeforeClose() {
    if (held_.empty())
        return;
    // The one wait a close may cost the host.
    if (file_ && lock_ && lock_->hasHandle() && waitForLock(LogFileLock::kWaitMilliseconds)) {
        const LockRelease release(lock_.get());
        writeHeld();
        return;
    }
    const HeldRecords::Taken lost = held_.take();
    tellDropped(lost.records + lost.dropped);
}

void FileTarget::tellDropped(int64_t records) {
    const std::u16string notice = wqim::decimalText(records) +
                                  (records == 1 ? u" record was" : u" records were") +
                                  u" dropped while the log's lock was held elsewhere";
    notices_.addOccurrence(notice);
    tellDebugger(notice);
}

void FileTarget::appendRecord(const std::string& bytes) {
    // Without the lock only this target's own bytes are known; they start
    // a check, which waits for the lock.
    if (lock_ && !lock_->hasHandle()) {
        if (platform::appendRecordUnlocked(file_, bytes.data(), bytes.size()))
            knownSize_ += static_cast<int64_t>(bytes.size());
        return;
    }
    // Near the limit the file's own size counts, with what writers that do
    // not keep the lock's words appended.
    constexpr int64_t kExactSizeMargin = 256 * 1024;
    platform::appendLogRecord(lock_ ? lock_->handle() : nullptr, file_, bytes.data(), bytes.size(),
                              sizeLimit() + failedRotationSize_ - kExactSizeMargin, knownSize_);
}

} // namespace mira
