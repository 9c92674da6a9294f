// WQIM loaded by path at run time, as a host loads it, and its six exports
// looked up by name.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wqim.h"

namespace wqimhost {

struct Exports {
    decltype(&wqimSetLoggerFnPtr) setLogger = nullptr;
    decltype(&ssim_startWorkflow) startWorkflow = nullptr;
    decltype(&ssim_startWorkflowWithMode) startWorkflowWithMode = nullptr;
    decltype(&ssim_UserAction) userAction = nullptr;
    decltype(&ssim_GetInformation) getInformation = nullptr;
    decltype(&ssim_endWorkflow) endWorkflow = nullptr;
};

// Where the library is looked for, in order: the given path alone, else
// beside the program, in ../lib from the program's folder, and where the
// build put it.
std::vector<std::filesystem::path> libraryCandidates(const std::optional<std::filesystem::path>& given);

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The first candidate that exists, loaded with all six exports bound;
    // false with a reason otherwise.
    bool load(const std::optional<std::filesystem::path>& given, std::string& problem);
    void unload();

    const Exports& exports() const { return exports_; }
    const std::filesystem::path& path() const { return path_; }

private:
    void* handle_ = nullptr;
    Exports exports_;
    std::filesystem::path path_;
};

} // namespace wqimhost
