// Loading a dynamic library by full path and looking up its exports.
#pragma once
#include <cstdint>
#include <string>

namespace wqim::platform {

using LibraryHandle = void*;

// A library loaded, or why not: the platform's error code (the file's errno
// on POSIX, ENOEXEC when it is there) and the loader's own words (dlerror;
// the system's message for the code), for a log to show.
struct LoadedLibrary {
    LibraryHandle handle = nullptr;
    uint32_t errorCode = 0;
    std::u16string errorText;
};

LoadedLibrary loadLibrary(const std::u16string& path);
void* findSymbol(LibraryHandle library, const char* name);
bool freeLibrary(LibraryHandle library);

// Keeps the library this code is built into loaded until the process ends,
// however often its host releases it. On POSIX the shared library is linked
// never to be unloaded (-z nodelete), so there is nothing left to do here.
void keepThisLibraryLoaded();

// The backend library's file name on this platform.
const char16_t* backendLibraryFileName();

} // namespace wqim::platform
