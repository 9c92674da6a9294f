#include "util/NativeLibrary.h"

#include "util/UtilityLog.h"

namespace wqim {

bool NativeLibrary::load(const std::u16string& path, platform::LoadedLibrary* failure) {
    if (handle_)
        return true;
    platform::LoadedLibrary loaded = platform::loadLibrary(path);
    handle_ = loaded.handle;
    if (!handle_) {
        logUtility(WQIM_LEVEL_WARN, u"NativeLibrary", u"Unable to load library at path: %s. Error: %d",
                   path.c_str(), static_cast<int>(loaded.errorCode));
        if (failure)
            *failure = std::move(loaded);
    }
    return handle_ != nullptr;
}

void* NativeLibrary::getFunction(const char* name) const {
    if (!handle_ || !name)
        return nullptr;
    return platform::findSymbol(handle_, name);
}

bool NativeLibrary::unload() {
    if (!handle_)
        return true;
    // A failed free keeps handle_, so unload can be tried again.
    if (!platform::freeLibrary(handle_))
        return false;
    handle_ = nullptr;
    return true;
}

} // namespace wqim
