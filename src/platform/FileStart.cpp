// What is read of a file by its path, the same way on every platform.
#include "platform/Files.h"

namespace wqim::platform {

bool readFileStart(const std::u16string& path, void* data, std::size_t capacity, std::size_t& read) {
    FileHandle file = nullptr;
    if (!openFileForReading(path, file))
        return false;
    std::size_t total = 0;
    std::size_t got = 0;
    while (total < capacity && readFile(file, static_cast<char*>(data) + total, capacity - total, got) && got > 0)
        total += got;
    closeFile(file);
    read = total;
    return true;
}

bool fileSizeAt(const std::u16string& path, int64_t& size) {
    FileHandle file = nullptr;
    if (!openFileForReading(path, file))
        return false;
    const bool sized = fileSize(file, size);
    closeFile(file);
    return sized;
}

} // namespace wqim::platform
