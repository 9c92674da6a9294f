// The file of a file target: where it is, its open handle, and the rules by
// which it is opened, created, set aside and cut. UTF-16LE with a byte-order
// mark; a file in another form is never appended to. The steps that find,
// create and mark the file run under the file's lock (the caller's).
#pragma once
#include <cstdint>
#include <string>

#include "logfiles/TargetNotices.h"
#include "platform/Files.h"
#include "platform/LogLock.h"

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

class LogFile {
public:
    // The file written until the target is pointed elsewhere, in the user's
    // temp folder.
    static constexpr const char16_t* kDefaultFileName = u"MIRA.log";

    explicit LogFile(TargetNotices& notices) : notices_(notices) {}
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // A bare name stands for that name in the user's temp folder.
    void useFile(const std::u16string& path);
    void setPath(const std::u16string& path);
    const std::u16string& name() const { return name_; }
    const std::u16string& path() const { return path_; }
    // path := the user's temp folder (created if missing) + name.
    bool useTempFolder();

    bool isOpen() const { return handle_ != nullptr; }
    // Opens or creates the file at path into handle, with the mark a new
    // file gets; a file in another form is set aside first. True when the
    // handle is usable. The caller holds the file's lock where it can.
    bool open(FileHandle& handle) const;
    bool open() { return open(handle_); }
    void close();

    // One finished record's bytes, or several, at the end of the file,
    // under the lock; sizeAfter receives the file's size with them, as the
    // lock's words keep it below exactFrom (platform/LogLock.h).
    bool append(const void* bytes, std::size_t size, wqim::platform::LogLockHandle lock, int64_t exactFrom,
                int64_t& sizeAfter);
    // As append, for a writer without the file's lock; sizeAfter receives
    // the file's own size just after.
    bool appendUnlocked(const void* bytes, std::size_t size, int64_t& sizeAfter);

    // Where a rotation gives the live log's file its copy's name, writers
    // that had it open follow the name. Under the lock: reopens the file by
    // its name when the lock's generation moved since this writer last saw
    // it, or when the name no longer leads to the open file (deleted or
    // moved away; looked at once a look at the lock's place); true when it
    // did. The first call only notes the generation.
    bool followGeneration(wqim::platform::LogLockHandle lock);
    // The generation after this writer's own rotation.
    void sawGeneration(wqim::platform::LogLockHandle lock);
    // Without the lock, or at a size check: reopens the file by its name
    // when the open one no longer has it (renamed by a rotation elsewhere);
    // true when it did.
    bool followName();

    // The open file takes the mode and owner of the file at path (the copy
    // a rotation made of the file this one replaces).
    void takeModeAndOwnerOf(const std::u16string& path) { wqim::platform::takeModeAndOwnerOf(handle_, path); }

    // Renames the file to its first free copy name, unless a reparse point
    // is in the way.
    bool setAside() const;
    // Closes the handle and cuts the file back to its mark, in one step, so
    // that the live log never lacks it; false when it was not cut.
    bool truncate();
    // A link at the path is deleted; one on the way refuses the path. A
    // refusal is told.
    bool clearReparsePoint(const std::u16string& path) const;
    // Links in and above a folder the system gives (platform/KnownFolders.h)
    // are its layout and not looked at.
    static ReparseState reparseState(const std::u16string& path);

private:
    // A file that is not empty and does not start with a UTF-16 mark.
    bool inAnotherForm() const;

    TargetNotices& notices_;
    std::u16string name_ = kDefaultFileName;
    std::u16string path_;  // empty: the temporary folder plus name_
    FileHandle handle_ = nullptr;
    bool generationSeen_ = false;
    uint64_t generation_ = 0;
    uint64_t placeChecks_ = 0;
};

} // namespace mira
