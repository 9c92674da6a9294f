#include "Module.h"

#include "System.h"
#include "Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace wqimhost {

#ifdef _WIN32
namespace {

std::string loaderProblem() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    std::string problem = "LoadLibrary failed with error " + std::to_string(code);
    if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr) &&
        text) {
        std::string said = toUtf8(reinterpret_cast<const wqim_char_t*>(text));
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
            said.pop_back();
        if (!said.empty())
            problem += ": " + said;
    }
    if (text)
        LocalFree(text);
    return problem;
}

} // namespace

bool Module::open(const fs::path& path, bool, std::string& problem) {
    close();
    // A library by its path as WQIM loads the backend: its dependencies
    // beside it and in the system's folders only. A bare name is searched.
    if (path.has_parent_path()) {
        std::error_code error;
        const std::wstring full = fs::absolute(path, error).wstring();
        handle_ = reinterpret_cast<void*>(
            LoadLibraryExW(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
        if (!handle_ && GetLastError() == ERROR_INVALID_PARAMETER)
            handle_ = reinterpret_cast<void*>(LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    } else {
        handle_ = reinterpret_cast<void*>(LoadLibraryW(path.wstring().c_str()));
    }
    if (!handle_)
        problem = loaderProblem();
    return handle_ != nullptr;
}

bool Module::openByName(const std::string& fileName, bool keepMapped, std::string& problem) {
    return open(pathFromText(fileName), keepMapped, problem);
}

void Module::close() {
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* Module::symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

fs::path Module::loadedPath() const { return handle_ ? moduleFilePath(handle_) : fs::path(); }

#else

bool Module::open(const fs::path& path, bool keepMapped, std::string& problem) {
    // A path without a slash would be searched for; this one is meant as given.
    return openByName(path.has_parent_path() ? path.string() : "./" + path.string(), keepMapped, problem);
}

bool Module::openByName(const std::string& fileName, bool keepMapped, std::string& problem) {
    close();
    handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
    if (!handle_) {
        const char* reason = dlerror();
        problem = reason ? reason : "dlopen failed";
    }
    return handle_ != nullptr;
}

void Module::close() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

fs::path Module::loadedPath() const {
    link_map* map = nullptr;
    if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return fs::path();
    return fs::path(map->l_name);
}

#endif

Module::~Module() { close(); }

} // namespace wqimhost
