// What the log files need beyond the platform's primitives, the same on
// every platform.
#include "platform/LogFile.h"

namespace wqim::platform {

bool readFileStart(const std::u16string& path, void* data, std::size_t capacity, std::size_t& read) {
    LogFileHandle handle = nullptr;
    if (!openLogFileForReading(path, handle))
        return false;
    std::size_t total = 0;
    std::size_t got = 0;
    while (total < capacity && readLogFile(handle, static_cast<char*>(data) + total, capacity - total, got) &&
           got > 0)
        total += got;
    closeLogFile(handle);
    read = total;
    return true;
}

} // namespace wqim::platform
