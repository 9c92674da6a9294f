// Loading a dynamic library by full path and looking up its exports.
#pragma once
#include <cstdint>
#include <string>

namespace wqim::platform {

using LibraryHandle = void*;

// Null on failure, with the platform's error code in errorCode.
LibraryHandle loadLibrary(const std::u16string& path, uint32_t& errorCode);
void* findSymbol(LibraryHandle library, const char* name);
bool freeLibrary(LibraryHandle library);

// Keeps the library this code is built into loaded until the process ends,
// however often its host releases it. On POSIX the shared library is linked
// never to be unloaded (-z nodelete), so there is nothing left to do here.
void keepThisLibraryLoaded();

// The backend library's file name on this platform.
const char16_t* backendLibraryFileName();

} // namespace wqim::platform
