#include "logging/LogTargetDefault.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "logfiles/LogFileNames.h"
#include "logging/ByteOrderMark.h"
#include "logging/LineFormat.h"
#include "platform/DebugOutput.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "util/FileOperations.h"
#include "util/Format.h"

namespace mira {
namespace {

namespace platform = wqim::platform;

// The forms of the masking table know where a message is cut.
static_assert(kMessageLimit == LogTargetDefault::kMessageBuffer - 1, "the cut of a formatted message");

// The first two bytes of a file, as far as it has them.
struct FileStart {
    bool readable = false;
    unsigned char bytes[2] = {};
    std::size_t length = 0;
};

FileStart readStart(const std::u16string& path) {
    FileStart start;
    start.readable = platform::readFileStart(path, start.bytes, sizeof start.bytes, start.length);
    return start;
}

// FF FE or FE FF; a file that cannot be read counts as marked: nothing is
// there to set aside.
bool startsWithUtf16Mark(const FileStart& start) {
    if (!start.readable)
        return true;
    const unsigned char* b = start.bytes;
    return start.length == 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
}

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

// A target's reusable text, emptied, for one record. When it is in use (a
// header line written inside a record, a record of another thread without
// the lock) the record gets a text of its own.
template <typename Text> class Borrowed {
public:
    explicit Borrowed(LogTargetDefault::Reusable<Text>& reusable)
        : reusable_(reusable), borrowed_(!reusable.busy.exchange(true, std::memory_order_acquire)) {
        text().clear();
    }
    ~Borrowed() {
        if (!borrowed_)
            return;
        // One huge record does not keep its storage for the target's life.
        if (reusable_.text.capacity() > kKeptCapacity)
            Text().swap(reusable_.text);
        reusable_.busy.store(false, std::memory_order_release);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Text& text() { return borrowed_ ? reusable_.text : own_; }

private:
    static constexpr std::size_t kKeptCapacity = 64 * 1024;
    LogTargetDefault::Reusable<Text>& reusable_;
    const bool borrowed_;
    Text own_;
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

LogTargetDefault::LogTargetDefault() : credentialKeys(defaultCredentialKeys()) {
    name = u"WQSetup";
    buildEnvironmentHeader();
    headerPending = false;
}

LogTargetDefault::~LogTargetDefault() {
    try {
        releaseResources();
    } catch (...) {
    }
}

void LogTargetDefault::releaseResources() {
    if (fileHandle) {
        platform::closeFile(fileHandle);
        fileHandle = nullptr;
    }
    if (fileLock) {
        fileLock->closeHandle();
        fileLock.reset();
    }
}

bool LogTargetDefault::open() {
    if (!fileUsable)
        return false;
    if (filePath.empty() && !useTempFolder())
        return false;
    if (!fileHandle && !openFile(fileHandle))
        return false;
    if (!fileLock)
        fileLock = std::make_unique<LogFileLock>();
    if (!fileLock->create(fileName))
        tellLockRefused();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    lastCheckTime = now;
    lastRecordTime = now;
    if (fileLock->hasHandle() && obtainLock()) {
        checkLogSize();
        fileLock->release();
    }
    opened = true;
    return true;
}

bool LogTargetDefault::close() {
    releaseResources();
    opened = false;
    return true;
}

bool LogTargetDefault::useTempFolder() {
    std::u16string temp;
    if (!platform::tempFolderPath(temp))
        return false;
    if (!platform::pathIsDirectory(temp)) {
        const auto result = static_cast<uint32_t>(platform::createDirectoryTree(temp));
        if (result != 0 && result != platform::kErrorAlreadyExists && result != platform::kErrorFileExists)
            return false;
    }
    if (!platform::pathAppend(temp, fileName))
        return false;
    filePath = temp;
    return true;
}

bool LogTargetDefault::openFile(FileHandle& handle) {
    // Processes that start together may all find no file, or one that its
    // creator has not marked yet: finding, creating and marking the file is
    // one step under the file's lock. Without the lock (held elsewhere for
    // too long) the steps still run, as well as they can.
    LogFileLock ownLock;
    LogFileLock* lock = fileLock ? fileLock.get() : &ownLock;
    lock->create(fileName);
    const LockRelease release(lock->wait() ? lock : nullptr);
    return openFileLocked(handle);
}

bool LogTargetDefault::openFileLocked(FileHandle& handle) {
    const FileStart start = readStart(filePath);
    const bool empty = start.readable && start.length == 0;
    if (encoding == LogEncoding::kUtf16LE && !empty && !startsWithUtf16Mark(start)) {
        if (handle) {
            platform::closeFile(handle);
            handle = nullptr;
        }
        // Appending UTF-16 records to someone's file in another form would
        // spoil both; such a file is left alone.
        if (!setFileAside()) {
            tell(u"refusing the log file " + filePath + u": it is not a UTF-16 log and cannot be set aside");
            return false;
        }
    }
    if (!clearReparsePoint(filePath))
        return false;
    if (platform::openFileForWriting(filePath, platform::FileOpening::kOpenExisting, handle)) {
        // Appended to as it is, unless nothing is in it yet.
        int64_t size = -1;
        if (platform::fileSize(handle, size) && size == 0)
            writeByteOrderMark(handle, encoding);
        return true;
    }
    if (platform::openFileForWriting(filePath, platform::FileOpening::kCreateNew, handle)) {
        writeByteOrderMark(handle, encoding);
        return true;
    }
    // Made by someone else in between: theirs to mark.
    return platform::openFileForWriting(filePath, platform::FileOpening::kOpenExisting, handle);
}

bool LogTargetDefault::clearReparsePoint(const std::u16string& path) {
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

void LogTargetDefault::tell(const std::u16string& notice) {
    if (notices_.add(notice))
        tellDebugger(notice);
}

void LogTargetDefault::tellDebugger(const std::u16string& notice) {
    platform::writeDebugOutput((u"WQIM: " + notice + u"\n").c_str());
}

void LogTargetDefault::writeNotices(const char16_t* process, const char16_t* source, const char16_t* module,
                                    const char16_t* component, uint64_t timeMs) {
    if (!notices_.pending() || !fileHandle)
        return;
    for (const std::u16string& notice : notices_.take())
        writeRecord(kLevelWarn, process, source, module, component, nullptr, nullptr, notice, timeMs,
                    TextOrigin::kCaller);
}

bool LogTargetDefault::hasUtf16Mark() { return startsWithUtf16Mark(readStart(filePath)); }

bool LogTargetDefault::setFileAside() {
    std::u16string aside = filePath;
    timeStampedName(aside);
    if (platform::pathExists(aside))
        return false;
    if (reparseState(filePath) != kNoReparsePoint || filePath.empty() || aside.empty())
        return false;
    return platform::renameFile(filePath, aside, platform::ExistingFile::kKeep);
}

ReparseState LogTargetDefault::reparseState(const std::u16string& path) {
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

bool LogTargetDefault::truncateLogFile() {
    if (!clearReparsePoint(filePath))
        return false;
    if (fileHandle) {
        platform::closeFile(fileHandle);
        fileHandle = nullptr;
    }
    FileHandle truncated = nullptr;
    if (platform::openFileForWriting(filePath, platform::FileOpening::kTruncateExisting, truncated))
        platform::closeFile(truncated);
    return true;
}

void LogTargetDefault::tellLockRefused() {
    tell(fileLock->refusal() + u"; records are written without it, and the log is not rotated until it can be had");
}

bool LogTargetDefault::obtainLock() {
    // After a time-out the host must not be stalled again: records only try
    // the lock, and the first that gets it resumes waiting.
    bool abandoned = false;
    const bool obtained = fileLock->wait(lockUsable ? LogFileLock::kWaitMilliseconds : 0, abandoned);
    lockUsable = obtained;
    if (obtained && abandoned)
        dropPartialRecord();
    return obtained;
}

void LogTargetDefault::dropPartialRecord() try {
    int64_t size = 0;
    if (!fileHandle || !platform::fileSize(fileHandle, size))
        return;
    const bool wide = encoding == LogEncoding::kUtf16LE;
    const std::string lineEnd = wide ? std::string("\r\0\n\0", 4) : std::string("\r\n");
    const int64_t markSize = wide ? 2 : 3;
    if (size <= markSize)
        return;
    // A record is far shorter than this; a longer tail without a line end is
    // left as it is.
    constexpr int64_t kTailWindow = 64 * 1024;
    const int64_t start = std::max(markSize, size - kTailWindow);
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    platform::FileHandle reader = nullptr;
    if (!platform::openFileForReading(filePath, reader))
        return;
    std::size_t read = 0;
    const bool whole = platform::readFileAt(reader, start, &tail[0], tail.size(), read) && read == tail.size();
    platform::closeFile(reader);
    if (!whole || tail.compare(tail.size() - std::min(tail.size(), lineEnd.size()), lineEnd.size(), lineEnd) == 0)
        return;
    std::size_t end = tail.rfind(lineEnd);
    // A UTF-16 line end starts on a code unit, at an even offset of the file.
    while (wide && end != std::string::npos && (start + static_cast<int64_t>(end)) % 2 != 0)
        end = end == 0 ? std::string::npos : tail.rfind(lineEnd, end - 1);
    if (end != std::string::npos)
        platform::setFileSize(fileHandle, start + static_cast<int64_t>(end + lineEnd.size()));
    else if (start == markSize)
        platform::setFileSize(fileHandle, markSize);
} catch (...) {
    // Out of memory: the torn line stays; the record still follows.
}

bool LogTargetDefault::sizeCheckDue() const {
    // A busy log reaches the size limit long before fifteen minutes pass.
    return lastRecordTime - lastCheckTime >= kSizeCheckInterval || bytesSinceCheck >= sizeLimit();
}

LogTargetDefault::RecordTurn LogTargetDefault::beginLockedRecord(std::unique_lock<std::recursive_mutex>& unlocked) {
    if (!fileLock)
        return RecordTurn::kDropped;  // never opened
    if (!fileLock->hasHandle()) {
        // A lock that cannot be had must not silence the log: records go on
        // without it, one at a time in this process and one append each, and
        // only the rotation waits for it, asking again when a check is due.
        unlocked = std::unique_lock<std::recursive_mutex>(unlockedRecords_);
        if (!fileLock->hasHandle() && !(sizeCheckDue() && fileLock->create(fileName))) {
            if (sizeCheckDue()) {
                lastCheckTime = lastRecordTime;
                bytesSinceCheck = 0;
            }
            if (!fileHandle)
                openFile(fileHandle);
            return RecordTurn::kUnlocked;
        }
        unlocked.unlock();
    }
    if (!obtainLock())
        return RecordTurn::kDropped;  // held elsewhere past the wait
    if (sizeCheckDue() && checkLogSize()) {
        lastCheckTime = lastRecordTime;
        bytesSinceCheck = 0;
    }
    // A rotation whose reopening failed left no file: without another try
    // every later record, the summary among them, would be lost.
    if (!fileHandle && !sizeCheckRunning)
        openFile(fileHandle);
    return RecordTurn::kLocked;
}

void LogTargetDefault::writeRecord(LogLevel level, const char16_t* process, const char16_t* source,
                                   const char16_t* module, const char16_t* component, const char16_t* tag1,
                                   const char16_t* tag2, const std::u16string& text, uint64_t timeMs,
                                   TextOrigin origin) {
    Borrowed<std::u16string> line(lineBuffer_);
    const LineRecord record{timeMs, level, process, source, module, component, tag1, tag2, text, origin};
    formatRecordInto(line.text(), record, separator, credentialKeys, lastRecordTime);
    if (encoding == LogEncoding::kUtf16LE) {
        writeLine(line.text());
    } else {
        std::string utf8;
        wqim::unicode::toUtf8(line.text().c_str(), utf8);
        writeLine(utf8);
    }
}

void LogTargetDefault::writeLocked(LogLevel level, const char16_t* process, const char16_t* source,
                                   const char16_t* module, const char16_t* component, const char16_t* tag1,
                                   const char16_t* tag2, const std::u16string& text, uint64_t timeMs, bool lock,
                                   TextOrigin origin) try {
    std::unique_lock<std::recursive_mutex> unlocked;
    const RecordTurn turn = lock ? beginLockedRecord(unlocked) : RecordTurn::kUnlocked;
    if (turn == RecordTurn::kDropped)
        return;
    const LockRelease release(turn == RecordTurn::kLocked ? fileLock.get() : nullptr);
    // Mid-rotation, or after a failed reopening, there is no file to take
    // the header yet: it stays pending.
    if (headerPending && !sizeCheckRunning && fileHandle)
        writeEnvironmentHeader(kLevelInfo, process, source, module, component, nullptr, false);
    writeNotices(process, source, module, component, timeMs);
    writeRecord(level, process, source, module, component, tag1, tag2, text, timeMs, origin);
} catch (...) {
    // The record is lost; the locks were given back on the way out.
}

bool LogTargetDefault::write(LogLevel level, const char16_t* process, const char16_t* source,
                             const char16_t* module, const char16_t* component, const char16_t* tag1,
                             const char16_t* tag2, const char16_t* format, va_list* args, uint64_t timeMs,
                             bool lock) {
    if (level < threshold)
        return true;
    try {
        Borrowed<std::u16string> text(messageBuffer_);
        if (args)
            wqim::formatWideV(text.text(), format, *args, kMessageLimit);
        else if (format)
            text.text() = format;
        // A literal text is the library's own (the summary record, header
        // lines); a caller's always comes with its arguments.
        writeLocked(level, process, source, module, component, tag1, tag2, text.text(), timeMs, lock,
                    args ? TextOrigin::kCaller : TextOrigin::kLibrary);
    } catch (...) {
        // the record is lost
    }
    return true;
}

bool LogTargetDefault::write(LogLevel level, const char16_t* process, const char16_t* source,
                             const char16_t* module, const char16_t* component, const char* tag1, const char* tag2,
                             const char* format, va_list* args, uint64_t timeMs, bool lock) {
    if (level < threshold)
        return true;
    std::u16string text;
    std::u16string wideTag1;
    std::u16string wideTag2;
    try {
        std::string narrow;
        if (args)
            narrow = wqim::formatNarrowV(format, *args, kMessageLimit);
        else if (format)
            narrow = format;
        wqim::unicode::toUtf16(narrow.c_str(), text);
        wqim::unicode::toUtf16(tag1, wideTag1);
        wqim::unicode::toUtf16(tag2, wideTag2);
    } catch (...) {
        return true;  // the record is lost
    }
    writeLocked(level, process, source, module, component, wideTag1.c_str(), wideTag2.c_str(), text, timeMs, lock,
                args ? TextOrigin::kCaller : TextOrigin::kLibrary);
    return true;
}

// The line and its line end go to the file in one write: a writer killed
// in between, or a disk that fills, cannot leave a line without its end for
// the next record to be glued to.
void LogTargetDefault::writeLine(const std::u16string& line) {
    Borrowed<std::string> bytes(bytesBuffer_);
    appendLittleEndian(bytes.text(), line.data(), line.size());
    bytes.text().append("\r\0\n\0", 4);
    appendRecord(bytes.text());
}

void LogTargetDefault::writeLine(const std::string& line) {
    Borrowed<std::string> bytes(bytesBuffer_);
    bytes.text().append(line).append("\r\n", 2);
    appendRecord(bytes.text());
}

void LogTargetDefault::appendRecord(const std::string& bytes) {
    bool appended = false;
    if (fileLock && !fileLock->hasHandle()) {
        appended = platform::appendRecordUnlocked(fileHandle, bytes.data(), bytes.size());
    } else {
        platform::seekFileEnd(fileHandle);
        appended = platform::appendRecord(fileHandle, bytes.data(), bytes.size());
    }
    if (appended)
        bytesSinceCheck += static_cast<int64_t>(bytes.size());
}

} // namespace mira
