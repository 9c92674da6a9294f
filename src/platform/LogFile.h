// The file calls of the log targets. A log file is opened for writing while
// other handles may read and write it too; every line goes to the current
// end of the file. On POSIX, which has no sharing modes, the sharing rules
// hold by default; a link at the path is never followed (opening it fails),
// only regular files are opened, and a handle for writing appends, so its
// seek to the end costs nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wqim::platform {

// An open log file; null when empty.
using LogFileHandle = void*;

enum class LogFileDisposition { kOpenExisting, kCreateNew, kTruncateExisting };

// Write access, shared for reading and writing, not inherited; a reparse
// point at the path is opened itself instead of its target. The handle is
// set only on success.
bool openLogFile(const std::u16string& path, LogFileDisposition disposition, LogFileHandle& handle);
// Read access, shared for reading and writing, an existing file only.
bool openLogFileForReading(const std::u16string& path, LogFileHandle& handle);
bool logFileSize(LogFileHandle handle, int64_t& size);
bool readLogFile(LogFileHandle handle, void* data, std::size_t capacity, std::size_t& read);
bool seekLogFileEnd(LogFileHandle handle);
// Reads from the given offset of a handle opened for reading.
bool readLogFileAt(LogFileHandle handle, int64_t offset, void* data, std::size_t capacity, std::size_t& read);
// Cuts the file of a write handle to the size.
bool setLogFileSize(LogFileHandle handle, int64_t size);
bool writeLogFile(LogFileHandle handle, const void* data, std::size_t size);
// Appends one whole record in one write. A write that fails part-way (a
// full disk) has the part that reached the file cut off again, so the file
// never ends inside a record. The caller holds the file's lock.
bool appendLogRecord(LogFileHandle handle, const void* data, std::size_t size);
// As appendLogRecord, for a writer without the file's lock: the record still
// lands at the end of the file, in one write, while other processes append
// too (on Windows at the end-of-file offset, which costs more than the seek
// that the lock makes safe). A part written before a failure stays, since
// cutting it off could cut another writer's record.
bool appendLogRecordUnlocked(LogFileHandle handle, const void* data, std::size_t size);
void closeLogFile(LogFileHandle handle);

// Up to capacity bytes from the start of the file, read as raw bytes;
// false when the file cannot be opened for reading.
bool readFileStart(const std::u16string& path, void* data, std::size_t capacity, std::size_t& read);

// Renames a file; false when the new name exists.
bool renameFile(const std::u16string& from, const std::u16string& to);

// The user's temp folder, with its trailing separator, fewer than 260 units.
bool tempFolderPath(std::u16string& folder);

} // namespace wqim::platform
