// The lock of one log file, taken by every process that writes the file
// whatever its environment, and the words those writers keep beside it: the
// live log's size and its rotation generation. A thread owns the lock, may
// take it again, and loses it when its process ends (the next waiter then
// gets it as abandoned).
//
// POSIX: a robust process-shared mutex in the file "<log>.lock" beside the
// log, which every writer maps (README, "The lock file"). Windows: a named
// mutex of the session, named after the log's file name; it keeps no words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Files.h"

namespace wqim::platform {

using LogLockHandle = void*;

enum class LogLockWait { kObtained, kAbandoned, kTimedOut, kFailed };

// The lock of the log at logPath, created or opened; null on failure, and
// refusal then says why, as a sentence to tell ("refusing the lock file
// ...").
LogLockHandle openLogLock(const std::u16string& logPath, std::u16string& refusal);
inline LogLockHandle openLogLock(const std::u16string& logPath) {
    std::u16string refusal;
    return openLogLock(logPath, refusal);
}
LogLockWait waitLogLock(LogLockHandle lock, uint32_t timeoutMs);
// One release per successful wait; false when the caller does not own it.
bool releaseLogLock(LogLockHandle lock);
void closeLogLock(LogLockHandle lock);

// The rest only while the calling thread owns the lock.

// Changes at every rotation that gives the live log's name to a new file,
// and whenever the lock itself starts anew (its file made again): a writer
// that finds another number than it saw last reopens the log by its name.
// Always 0 on Windows.
uint64_t logGeneration(LogLockHandle lock);
void advanceLogGeneration(LogLockHandle lock);

// How a rotation moves the live log's records into a copy. POSIX: the live
// file takes the copy's name and a new one takes the live name; writers that
// had the old one open write on into the copy until they see the generation
// change, so nothing is lost, and no byte is copied. Windows: the records
// are copied and the live file is cut back, since a file open without
// delete sharing (by any program) cannot be renamed.
bool rotatesByRename();

// False when the lock's file no longer has its place (deleted, replaced):
// the caller's next wait moves to the file there. Always true on Windows.
bool logLockInPlace(LogLockHandle lock);

// Counts the owners' looks at the lock's place (at most one each 25 ms): a
// writer that finds another count than it saw last looks whether its log's
// name still leads to the file it writes (deleted or moved away meanwhile,
// it makes the log anew), at that cost and no more.
uint64_t logPlaceChecks(LogLockHandle lock);

// The live log's size as its writers keep it; kUnknownLogSize after a new
// lock, an owner's death, or where no words are kept.
constexpr int64_t kUnknownLogSize = -1;
int64_t keptLogSize(LogLockHandle lock);
void keepLogSize(LogLockHandle lock, int64_t size);

// appendRecord for the live log under its lock: sizeAfter from the kept
// size while that is known and stays below exactFrom, else read from the
// file (and kept), so that near a limit the real size counts whoever wrote
// it. A failed append forgets the kept size.
bool appendLogRecord(LogLockHandle lock, FileHandle file, const void* data, std::size_t size, int64_t exactFrom,
                     int64_t& sizeAfter);

} // namespace wqim::platform
