/*
 * Wraps the Win32 loader, with the HMODULE itself as the LibraryHandle that loadLibrary gives and
 * the other calls take back.
 */
#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

LibraryHandle loadLibrary(const std::u16string& path, uint32_t& errorCode) {
    HMODULE module = LoadLibraryW(wide(path));
    // Read at once, before another call can replace the thread's last error.
    errorCode = module ? 0 : GetLastError();
    return module;
}

void* findSymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool freeLibrary(LibraryHandle library) {
    return FreeLibrary(static_cast<HMODULE>(library)) != FALSE;
}

void keepThisLibraryLoaded() {
    // Pinned: FreeLibrary no longer unloads the module, however often called.
    HMODULE self = nullptr;
    // FROM_ADDRESS makes the second argument an address inside the wanted module instead of a
    // name, so this works whatever the file is called.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keepThisLibraryLoaded), &self);
}

const char16_t* backendLibraryFileName() { return u"WQPIM.dll"; }

} // namespace wqim::platform
