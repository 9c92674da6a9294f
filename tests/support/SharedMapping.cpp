/*
 * Maps a file read-write and shared into the calling process, through a Win32 mapping object or
 * POSIX mmap, so that processes mapping the same file see each other's writes. A failed step in
 * the constructor leaves data_ null instead of throwing, and the destructor releases only what was
 * obtained.
 */
#include "SharedMapping.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wqim::test {

#ifdef _WIN32

SharedMapping::SharedMapping(const std::filesystem::path& path, std::size_t size) {
    const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // A mapping larger than its file extends the file with zeros.
    mapping_ = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
    // The mapping object keeps the file open by itself, so this handle can go at once, whether or
    // not the mapping was made.
    CloseHandle(file);
    if (mapping_)
        data_ = MapViewOfFile(static_cast<HANDLE>(mapping_), FILE_MAP_ALL_ACCESS, 0, 0, size);
}

SharedMapping::~SharedMapping() {
    if (data_)
        UnmapViewOfFile(data_);
    if (mapping_)
        CloseHandle(static_cast<HANDLE>(mapping_));
}

#else

SharedMapping::SharedMapping(const std::filesystem::path& path, std::size_t size) : size_(size) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    struct stat status {};
    // A file that is already long enough is never cut, so a later process asking for fewer bytes
    // leaves the earlier one's figures alone.
    if (::fstat(file, &status) == 0 && (static_cast<std::size_t>(status.st_size) >= size || ::ftruncate(file, size) == 0)) {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (mapped != MAP_FAILED)
            data_ = mapped;
    }
    ::close(file);
}

SharedMapping::~SharedMapping() {
    if (data_)
        ::munmap(data_, size_);
}

#endif

} // namespace wqim::test
