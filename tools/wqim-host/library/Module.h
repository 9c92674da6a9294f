// A dynamic library the tool loads itself: WQIM, or a backend it checks.
#pragma once
#include <filesystem>
#include <string>

namespace wqimhost {

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // By path; keepMapped leaves the code mapped after close (WQIM's named
    // locks live as long as the process). False with the loader's reason.
    bool open(const std::filesystem::path& path, bool keepMapped, std::string& problem);
    // By bare file name, wherever the system's loader finds it.
    bool openByName(const std::string& fileName, bool keepMapped, std::string& problem);
    void close();

    bool isOpen() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;
    // The file the loader mapped; empty when unknown.
    std::filesystem::path loadedPath() const;

private:
    void* handle_ = nullptr;
};

} // namespace wqimhost
