#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Unicode.h"
#include "platform/posix/NarrowPath.h"

namespace wqim::platform {

LoadedLibrary loadLibrary(const std::u16string& path) {
    const std::string narrow = narrowPath(path);
    LoadedLibrary loaded;
    dlerror();  // what an earlier call left is not this load's
    loaded.handle = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded.handle)
        return loaded;
    if (const char* text = dlerror())
        loaded.errorText = unicode::utf8ToUtf16(text);
    // dlopen has no error number; a missing file is told apart from a bad one.
    struct stat info;
    loaded.errorCode = stat(narrow.c_str(), &info) != 0 ? static_cast<uint32_t>(errno) : ENOEXEC;
    return loaded;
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
