// A small file mapped into every process that opens it: how a test program
// and its children share figures that change too fast to be passed in files.
#pragma once
#include <cstddef>
#include <filesystem>

namespace wqim::test {

class SharedMapping {
public:
    // Creates the file when it is missing and makes it at least size bytes
    // long; bytes it adds are zero.
    SharedMapping(const std::filesystem::path& path, std::size_t size);
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // Null when the file could not be made or mapped.
    void* data() const { return data_; }

private:
    void* data_ = nullptr;
#ifdef _WIN32
    void* mapping_ = nullptr;
#else
    std::size_t size_ = 0;
#endif
};

} // namespace wqim::test
