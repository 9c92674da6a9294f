#include "MachineFiles.h"

#include <system_error>

#include "System.h"

namespace wqimhost {
namespace {

// An empty base is returned as it is, since joining it with rest would give a relative path that
// looks usable.
fs::path under(MachineFolder folder, const fs::path& rest, std::string& problem) {
    const fs::path base = machineFolder(folder, problem);
    return base.empty() ? base : base / rest;
}

} // namespace

fs::path backendFolder(std::string& problem) {
    return under(MachineFolder::CommonFiles, fs::path("Norvane") / "Norvane Desktop Common" / "WQBox", problem);
}

fs::path installLogFile(std::string& problem) {
    return under(MachineFolder::CommonFiles, fs::path("Norvane") / "Installers" / "Install.log", problem);
}

fs::path summaryFile(std::string& problem) {
    return under(MachineFolder::CommonAppData, fs::path("Norvane") / "Installer" / "Summary.htm", problem);
}

bool installBackend(const fs::path& backend, fs::path& installed, std::string& problem) {
    const fs::path folder = backendFolder(problem);
    if (folder.empty())
        return false;
    std::error_code error;
    if (!fs::is_regular_file(backend, error)) {
        problem = "no backend library at " + pathText(backend);
        return false;
    }
    installed = folder / backendFileName();
    fs::create_directories(folder, error);
    if (!error)
        fs::copy_file(backend, installed, fs::copy_options::overwrite_existing, error);
    if (error) {
        problem = "cannot install " + pathText(backend) + " as " + pathText(installed) + ": " + error.message();
        return false;
    }
    return true;
}

} // namespace wqimhost
