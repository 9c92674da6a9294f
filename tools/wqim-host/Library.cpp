#include "Library.h"

#include <system_error>

#include "System.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace wqimhost {
namespace {

#ifdef _WIN32
void* openLibrary(const fs::path& path, std::string& problem) {
    HMODULE module = LoadLibraryW(path.wstring().c_str());
    if (!module)
        problem = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}
void* symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const fs::path& path, std::string& problem) {
    // Kept mapped after dlclose: the library's table of named locks lives as
    // long as the process, and would be lost with the library's memory.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        problem = reason ? reason : "dlopen failed";
    }
    return handle;
}
void* symbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

template <typename Function>
bool bind(void* handle, const char* name, Function& slot, std::string& missing) {
    slot = reinterpret_cast<Function>(symbol(handle, name));
    if (!slot)
        missing += (missing.empty() ? "" : ", ") + std::string(name);
    return slot != nullptr;
}

} // namespace

std::vector<fs::path> libraryCandidates(const std::optional<fs::path>& given) {
    if (given)
        return {*given};
    std::vector<fs::path> candidates;
    const fs::path program = programPath();
    if (!program.empty()) {
        const fs::path folder = program.parent_path();
        candidates.push_back(folder / libraryFileName());
        candidates.push_back((folder / ".." / "lib" / libraryFileName()).lexically_normal());
    }
    return candidates;
}

Library::~Library() { unload(); }

bool Library::load(const std::optional<fs::path>& given, std::string& problem) {
    const std::vector<fs::path> candidates = libraryCandidates(given);
    std::error_code error;
    auto found = candidates.begin();
    while (found != candidates.end() && !fs::is_regular_file(*found, error))
        ++found;
    if (found == candidates.end()) {
        problem = std::string(libraryFileName()) + " not found; looked at:";
        for (const fs::path& candidate : candidates)
            problem += "\n  " + pathText(candidate);
        if (!given)
            problem += "\n(--library PATH names it)";
        return false;
    }
    std::string reason;
    handle_ = openLibrary(*found, reason);
    if (!handle_) {
        problem = "cannot load " + pathText(*found) + ": " + reason;
        return false;
    }
    path_ = *found;
    std::string missing;
    bind(handle_, "wqimSetLoggerFnPtr", exports_.setLogger, missing);
    bind(handle_, "ssim_startWorkflow", exports_.startWorkflow, missing);
    bind(handle_, "ssim_startWorkflowWithMode", exports_.startWorkflowWithMode, missing);
    bind(handle_, "ssim_UserAction", exports_.userAction, missing);
    bind(handle_, "ssim_GetInformation", exports_.getInformation, missing);
    bind(handle_, "ssim_endWorkflow", exports_.endWorkflow, missing);
    if (!missing.empty()) {
        problem = pathText(path_) + " lacks the export(s) " + missing;
        unload();
        return false;
    }
    return true;
}

void Library::unload() {
    if (handle_)
        closeLibrary(handle_);
    handle_ = nullptr;
    exports_ = Exports();
}

} // namespace wqimhost
