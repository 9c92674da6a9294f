// The file system of the platform: one handle type for every open file, the
// calls on an open file, and the calls on paths. The results are those of
// the Windows calls they are named after. On POSIX:
// - sharing modes do not exist, so the sharing rules hold by default;
// - a link at the path of a file being opened is never followed (opening it
//   fails), and only regular files are opened;
// - a handle opened for writing appends, so its seek to the end costs nothing;
// - a path "exists" when something, a dangling link included, is there;
// - a regular file without its owner-write bit counts as read-only: deleting
//   it fails with kErrorAccessDenied until setFileAttributesNormal restores
//   the bit, and its attributes read kFileAttributeReadOnly;
// - attributes are reported like Windows reports them: regular files carry
//   the archive bit, folders the directory bit, links the reparse-point bit;
// - the version block is the first fixed-file-information block found in
//   the file at a 4-byte-aligned offset (signature 0xFEEF04BD, structure
//   version 1.0): the block a Windows version resource carries, so the same
//   executables have the same version on both platforms;
// - the listing matches its pattern with fnmatch ignoring case, as the
//   Windows wildcard match does, and the user-locale comparison is the
//   ordinal one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wqim::platform {

// An open file; null when none.
using FileHandle = void*;

// ---- open files

enum class FileOpening { kOpenExisting, kCreateNew, kTruncateExisting };

// Write access, shared for reading and writing, not inherited; a reparse
// point at the path is opened itself instead of its target. The handle is
// set only on success.
bool openFileForWriting(const std::u16string& path, FileOpening opening, FileHandle& file);
// Read access, shared for reading and writing, an existing file only.
bool openFileForReading(const std::u16string& path, FileHandle& file);
// A new, empty file in the folder of the path, under a name no other writer
// uses, opened for writing and shared only for reading; temporary receives
// its path. False with the thread's last error set.
bool createFileBeside(const std::u16string& path, FileHandle& file, std::u16string& temporary);

bool fileSize(FileHandle file, int64_t& size);
bool readFile(FileHandle file, void* data, std::size_t capacity, std::size_t& read);
// Reads from the given offset of a handle opened for reading.
bool readFileAt(FileHandle file, int64_t offset, void* data, std::size_t capacity, std::size_t& read);
// Cuts the file of a write handle to the size, in one step: a reader or a
// writer of another handle finds the file as it was or as it is cut.
bool setFileSize(FileHandle file, int64_t size);
// All the bytes, at the handle's position; nothing to write succeeds.
bool writeFile(FileHandle file, const void* data, std::size_t size);
// Appends one whole record of a log in one write, at the end of the file
// whoever wrote last; sizeAfter receives the file's size with the record,
// as the seek to the end (Windows) or the append's resulting offset (POSIX)
// gives it, at the cost of no further file-system work. A write that fails
// part-way (a full disk) has the part that reached the file cut off again,
// so the file never ends inside a record. The caller holds the file's lock.
bool appendRecord(FileHandle file, const void* data, std::size_t size, int64_t& sizeAfter);
// As appendRecord, for a caller that knows the size without asking.
bool appendRecord(FileHandle file, const void* data, std::size_t size);
// As appendRecord, for a writer without the file's lock: the record still
// lands at the end of the file, in one write, while other processes append
// too (on Windows at the end-of-file offset, which costs more than the seek
// that the lock makes safe). A part written before a failure stays, since
// cutting it off could cut another writer's record. sizeAfter: the file's
// size just after, with what others appended by then.
bool appendRecordUnlocked(FileHandle file, const void* data, std::size_t size, int64_t& sizeAfter);
// Whether the open file is the one at path now (not renamed away or
// replaced since it was opened).
bool isFileAt(FileHandle file, const std::u16string& path);
// Gives the open file the permissions of the file at path, and where this
// process may (root; a group of the user's) its owner and group: a file
// made anew in another's place shuts out nobody who could write that one.
// Nothing on Windows, where a file takes the rights its folder passes on.
void takeModeAndOwnerOf(FileHandle file, const std::u16string& path);
// Makes what was written reach the storage device; a failure is not told.
void flushFile(FileHandle file);
void closeFile(FileHandle file);

// Up to capacity bytes from the start of the file, read as raw bytes;
// false when the file cannot be opened for reading.
bool readFileStart(const std::u16string& path, void* data, std::size_t capacity, std::size_t& read);
// The size of the file at path; false when it cannot be opened for reading.
bool fileSizeAt(const std::u16string& path, int64_t& size);

// ---- paths

constexpr uint32_t kFileAttributeReadOnly = 0x1;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kFileAttributeReparsePoint = 0x400;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

// The error code of a deletion refused for a read-only file.
extern const uint32_t kErrorAccessDenied;

// A file or a folder; an empty path names nothing.
bool pathExists(const std::u16string& path);
bool pathIsDirectory(const std::u16string& path);

// Creates the folder and every missing parent: 0, or the platform's code.
int32_t createDirectoryTree(const std::u16string& path);

enum class ExistingFile {
    kKeep,     // a file at the new name makes the rename fail
    kReplace,  // replaced in one step: a reader of the new name sees the old
               // file or the new one, never a part; a link there is replaced,
               // never followed; anything else there that is not a file is
               // refused
};
// Gives the file at from the name to. False with the thread's last error set.
bool renameFile(const std::u16string& from, const std::u16string& to, ExistingFile existing);

// Deletes a file (not a folder); false with the thread's last error set.
bool deleteFilePath(const std::u16string& path);
bool getFileAttributes(const std::u16string& path, uint32_t& attributes);
bool setFileAttributesNormal(const std::u16string& path);

// Streams the bytes of source into a new file at destination through a
// 4096-byte buffer. The source is opened shared for reading and writing; the
// destination is created (an existing file is never overwritten), unshared,
// and a link at its path is not followed. The copy reaches the storage
// device before this returns, with what the source gained meanwhile, so that
// the source can be cut at once. False when either cannot be opened or a
// read, write or flush fails; a partial copy may then remain.
bool copyFileContent(const std::u16string& source, const std::u16string& destination);

// Names of the entries of a folder that match a wildcard pattern in the last
// component ("C:\Logs\Install*"), in the order the system returns them.
// False when the listing cannot start.
bool listMatchingEntries(const std::u16string& pattern, std::vector<std::u16string>& names);

// When the content of the entry at path (a link itself, not its target) was
// last written: 100-nanosecond ticks since 1601-01-01 UTC. False when it
// cannot be read.
bool fileModifiedTime(const std::u16string& path, uint64_t& ticks);

// The user locale's case-sensitive comparison: <0, 0 or >0.
int compareUserText(const std::u16string& a, const std::u16string& b);

struct FixedFileVersion {
    uint32_t signature = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
};
// False when the file has no version block, and when the path is not a
// regular file (a link, a folder, a pipe, a device). On POSIX only the first
// kVersionScanBytes are searched for the block.
constexpr uint64_t kVersionScanBytes = 16 * 1024 * 1024;
bool readFixedFileVersion(const std::u16string& path, FixedFileVersion& version);

} // namespace wqim::platform
