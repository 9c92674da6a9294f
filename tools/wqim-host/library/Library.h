// WQIM loaded at run time, as a host loads it, and its six exports looked
// up by name.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Module.h"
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
// beside the program and in ../lib from the program's folder; after these
// the system's loader looks for it by name.
std::vector<std::filesystem::path> libraryCandidates(const std::optional<std::filesystem::path>& given);

// The version a library file carries: on Windows its version resource, on
// Linux its ELF note "WQIM", whatever the file is called.
struct LibraryVersion {
    std::string version;         // empty when the file tells none
    std::string source;          // "version resource", "version note"
    std::filesystem::path file;  // the file read: on Linux the link's target
};
LibraryVersion libraryVersion(const std::filesystem::path& path);

class Library {
public:
    Library() = default;
    ~Library() { unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The first candidate that exists (else the loader's find), loaded with
    // all six exports bound; false with a reason otherwise.
    bool load(const std::optional<std::filesystem::path>& given, std::string& problem);
    void unload();

    const Exports& exports() const { return exports_; }
    const std::filesystem::path& path() const { return path_; }

private:
    bool bindExports(std::string& problem);

    Module module_;
    Exports exports_;
    std::filesystem::path path_;
};

} // namespace wqimhost
