// The file beside a log that holds its lock: where it is, who may own it,
// how it is laid out, and its mapping. README, "The lock file", is what
// another program needs to take the same lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <pthread.h>
#include <sys/types.h>

namespace wqim::platform {

// The words of a mapped lock file. The mutex guards size and generation;
// retired is set, once, by whichever process finds the file gone from its
// place.
struct LockFileWords {
    pthread_mutex_t* mutex = nullptr;
    int64_t* size = nullptr;
    uint64_t* generation = nullptr;
    uint32_t* retired = nullptr;
};

// One mapping of a lock file. It is never unmapped: a mutex must not be
// unmapped while another thread may hold it.
struct LockFileMapping {
    LockFileWords words;
    dev_t device = 0;
    ino_t inode = 0;
};

// "<log>.lock" beside the log, or empty when the path names no folder.
std::string lockFilePath(const std::string& logPath);

// The lock file of the log mapped, created when missing; null when it
// cannot be had, and refusal then says why.
std::unique_ptr<LockFileMapping> mapLockFile(const std::string& logPath, std::u16string& refusal);

// Whether the file at the lock file's path is still the one mapped.
bool lockFileInPlace(const std::string& lockPath, const LockFileMapping& mapping);

} // namespace wqim::platform
