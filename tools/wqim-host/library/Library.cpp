#include "Library.h"

#include <system_error>

#include "ElfNote.h"
#include "System.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wqimhost {
namespace {

template <typename Function>
void bind(const Module& module, const char* name, Function& slot, std::string& missing) {
    slot = reinterpret_cast<Function>(module.symbol(name));
    if (!slot)
        missing += (missing.empty() ? "" : ", ") + std::string(name);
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

#ifdef _WIN32

LibraryVersion libraryVersion(const fs::path& path) {
    LibraryVersion found;
    found.source = "version resource";
    found.file = path;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.wstring().c_str(), &ignored);
    if (size == 0)
        return found;
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.wstring().c_str(), 0, size, &block[0]) ||
        !VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
        return found;
    found.version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
                    "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
                    std::to_string(LOWORD(info->dwFileVersionLS));
    return found;
}

#else

LibraryVersion libraryVersion(const fs::path& path) {
    LibraryVersion found;
    found.source = "version note";
    std::error_code error;
    found.file = fs::canonical(path, error);
    if (error)
        found.file = path;
    found.version = elfNoteText(found.file, "WQIM", 1).value_or("");
    return found;
}

#endif

bool Library::load(const std::optional<fs::path>& given, std::string& problem) {
    unload();
    const std::vector<fs::path> candidates = libraryCandidates(given);
    std::error_code error;
    auto found = candidates.begin();
    while (found != candidates.end() && !fs::is_regular_file(*found, error))
        ++found;
    std::string reason;
    if (found != candidates.end()) {
        if (!module_.open(*found, true, reason)) {
            problem = "cannot load " + pathText(*found) + ": " + reason;
            return false;
        }
        path_ = *found;
    } else if (given || !module_.openByName(libraryFileName(), true, reason)) {
        problem = std::string(libraryFileName()) + " not found; looked at:";
        for (const fs::path& candidate : candidates)
            problem += "\n  " + pathText(candidate);
        if (!given)
            problem += "\n  and wherever the system finds libraries (--library PATH names it)";
        return false;
    } else {
        path_ = module_.loadedPath();
    }
    return bindExports(problem);
}

bool Library::bindExports(std::string& problem) {
    std::string missing;
    bind(module_, "wqimSetLoggerFnPtr", exports_.setLogger, missing);
    bind(module_, "ssim_startWorkflow", exports_.startWorkflow, missing);
    bind(module_, "ssim_startWorkflowWithMode", exports_.startWorkflowWithMode, missing);
    bind(module_, "ssim_UserAction", exports_.userAction, missing);
    bind(module_, "ssim_GetInformation", exports_.getInformation, missing);
    bind(module_, "ssim_endWorkflow", exports_.endWorkflow, missing);
    if (missing.empty())
        return true;
    problem = pathText(path_) + " lacks the export(s) " + missing;
    unload();
    return false;
}

void Library::unload() {
    module_.close();
    exports_ = Exports();
    path_.clear();
}

} // namespace wqimhost
