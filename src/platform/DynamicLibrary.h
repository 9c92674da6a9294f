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

// The backend library's file name on this platform.
const char16_t* backendLibraryFileName();

} // namespace wqim::platform
