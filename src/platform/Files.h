// File-system calls of FileUtils, with the results of the Windows calls they
// are named after. On POSIX:
// - a path "exists" when something, a dangling link included, is there;
// - a regular file without its owner-write bit counts as read-only: deleting
//   it fails with kErrorAccessDenied until setFileAttributesNormal restores
//   the bit, and its attributes read kFileAttributeReadOnly;
// - attributes are reported like Windows reports them: regular files carry
//   the archive bit, folders the directory bit, links the reparse-point bit;
// - the version block is the first fixed-file-information block found in
//   the file at a 4-byte-aligned offset (signature 0xFEEF04BD, structure
//   version 1.0): the block a Windows version resource carries, so the same
//   executables have the same version on both platforms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wqim::platform {

constexpr uint32_t kFileAttributeReadOnly = 0x1;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kFileAttributeReparsePoint = 0x400;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

// The error code of a deletion refused for a read-only file.
extern const uint32_t kErrorAccessDenied;

bool pathFileExists(const std::u16string& path);
bool pathIsDirectory(const std::u16string& path);

// Creates the folder and every missing parent: 0, or the platform's code.
int32_t createDirectoryTree(const std::u16string& path);

// A file opened by openFileForReplace; closed by closeFile.
struct FileHandle {
    intptr_t value = -1;
};

// Replaces the file at the path with an empty one, opened for writing and
// shared only for reading. A link at the path is replaced, never followed.
// False with the thread's last error set.
bool openFileForReplace(const std::u16string& path, FileHandle& file);
bool writeFileBytes(FileHandle file, const char* data, std::size_t size);
void flushFile(FileHandle file);
void closeFile(FileHandle file);

// Deletes a file (not a folder); false with the thread's last error set.
bool deleteFilePath(const std::u16string& path);
bool getFileAttributes(const std::u16string& path, uint32_t& attributes);
bool setFileAttributesNormal(const std::u16string& path);

struct FixedFileVersion {
    uint32_t signature = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
};
// False when the file has no version block.
bool readFixedFileVersion(const std::u16string& path, FixedFileVersion& version);

} // namespace wqim::platform
