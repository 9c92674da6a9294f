#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

LibraryHandle loadLibrary(const std::u16string& path, uint32_t& errorCode) {
    HMODULE module = LoadLibraryW(wide(path));
    errorCode = module ? 0 : GetLastError();
    return module;
}

void* findSymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool freeLibrary(LibraryHandle library) {
    return FreeLibrary(static_cast<HMODULE>(library)) != FALSE;
}

const char16_t* backendLibraryFileName() { return u"WQPIM.dll"; }

} // namespace wqim::platform
