#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace wqim::platform {

namespace {

// The system's message for an error code, without its line end; empty when
// it has none.
std::u16string systemMessage(DWORD code) {
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer / sizeof buffer[0], nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    return text;
}

} // namespace

LoadedLibrary loadLibrary(const std::u16string& path) {
    LoadedLibrary loaded;
    // The library's dependencies from its own folder and the system's,
    // never from the host's current folder or the PATH, where anyone may
    // have put a library of a dependency's name. A system without these
    // flags (Windows 7 before KB2533623) refuses them: its own folder first
    // then, with the default order after it.
    loaded.handle = LoadLibraryExW(wide(path), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!loaded.handle && GetLastError() == ERROR_INVALID_PARAMETER)
        loaded.handle = LoadLibraryExW(wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loaded.handle) {
        loaded.errorCode = GetLastError();
        loaded.errorText = systemMessage(loaded.errorCode);
    }
    return loaded;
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
