// One dynamic library, loaded by full path and owned until unload.
#pragma once
#include <string>

#include "platform/DynamicLibrary.h"

namespace wqim {

class NativeLibrary {
public:
    NativeLibrary() = default;
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;
    ~NativeLibrary() = default;  // the owner decides when to unload

    // True at once when a library is already loaded; a failure is logged,
    // and the loader's code and words are handed back in failure.
    bool load(const std::u16string& path, platform::LoadedLibrary* failure = nullptr);
    void* getFunction(const char* name) const;
    // Releases the library; true when nothing is left loaded.
    bool unload();
    bool isLoaded() const { return handle_ != nullptr; }
    // Drops the handle without releasing the library.
    void forget() { handle_ = nullptr; }

private:
    platform::LibraryHandle handle_ = nullptr;
};

} // namespace wqim
