#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/NarrowPath.h"

namespace wqim::platform {

LibraryHandle loadLibrary(const std::u16string& path, uint32_t& errorCode) {
    const std::string narrow = narrowPath(path);
    void* handle = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        errorCode = 0;
        return handle;
    }
    // dlopen has no error number; a missing file is told apart from a bad one.
    struct stat info;
    errorCode = stat(narrow.c_str(), &info) != 0 ? static_cast<uint32_t>(errno) : ENOEXEC;
    return nullptr;
}

void* findSymbol(LibraryHandle library, const char* name) {
    return dlsym(library, name);
}

bool freeLibrary(LibraryHandle library) {
    return dlclose(library) == 0;
}

void keepThisLibraryLoaded() {}

const char16_t* backendLibraryFileName() { return u"libwqpim.so"; }

} // namespace wqim::platform
