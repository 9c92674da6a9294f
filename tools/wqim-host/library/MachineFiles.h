// Where the library keeps its files on this machine: the backend's folder
// WQBox, "Install.log" and "Summary.htm".
#pragma once
#include <filesystem>
#include <string>

namespace wqimhost {

// Each is empty, with the reason in problem, when its folder is unknown.
std::filesystem::path backendFolder(std::string& problem);
std::filesystem::path installLogFile(std::string& problem);
std::filesystem::path summaryFile(std::string& problem);

// A backend library copied into WQBox under the name WQIM looks for, for
// one run of the tool: the destruction removes it again and puts back what
// it replaced, unless it is to be kept. Destroy it after WQIM is unloaded.
class BackendInstallation {
public:
    BackendInstallation() = default;
    ~BackendInstallation();
    BackendInstallation(const BackendInstallation&) = delete;
    BackendInstallation& operator=(const BackendInstallation&) = delete;

    bool install(const std::filesystem::path& backend, bool keep, std::string& problem);
    const std::filesystem::path& path() const { return installed_; }
    // Puts WQBox back now, also while the backend is still loaded (a loaded
    // DLL cannot be deleted, only moved aside); false when it could not.
    bool restore(std::string& problem);

private:
    std::filesystem::path installed_;
    std::filesystem::path saved_;  // what was there before, put aside
    bool keep_ = false;
};

} // namespace wqimhost
