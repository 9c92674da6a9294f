#include "MachineFiles.h"

#include <system_error>

#include "System.h"

namespace wqimhost {
namespace {

const char kAsideSuffix[] = ".wqim-host-abandoned";
const char kIncomingSuffix[] = ".wqim-host-new";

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

bool BackendInstallation::install(const fs::path& backend, bool keep, std::string& problem) {
    const fs::path folder = backendFolder(problem);
    if (folder.empty())
        return false;
    std::error_code error;
    if (!fs::is_regular_file(backend, error)) {
        problem = "no backend library at " + pathText(backend);
        return false;
    }
    const fs::path target = folder / backendFileName();
    fs::create_directories(folder, error);
    std::error_code ignored;
    fs::remove(fs::path(target).concat(kAsideSuffix), ignored);  // what an abandoned run left
    // A copy left by a run that could not put it back is the one to keep.
    const fs::path saved = folder / (std::string(backendFileName()) + ".wqim-host-saved");
    if (!keep && !error && fs::exists(target, error) && !fs::exists(saved, error))
        fs::rename(target, saved, error);
    // Copied beside the target and moved over it: a host that has the
    // backend there loaded keeps the file it mapped, which a copy into it
    // would change under its code.
    const fs::path incoming = fs::path(target).concat(kIncomingSuffix);
    if (!error) {
        fs::remove(incoming, ignored);
        fs::copy_file(backend, incoming, error);
    }
    if (!error)
        fs::rename(incoming, target, error);
    if (error) {
        fs::remove(incoming, ignored);
        problem = "cannot install " + pathText(backend) + " as " + pathText(target) + ": " + error.message();
        return false;
    }
    installed_ = target;
    keep_ = keep;
    if (!keep && fs::exists(saved, error))
        saved_ = saved;
    return true;
}

BackendInstallation::~BackendInstallation() {
    std::string ignored;
    restore(ignored);
}

bool BackendInstallation::restore(std::string& problem) {
    if (installed_.empty() || keep_)
        return true;
    std::error_code error;
    if (!fs::remove(installed_, error) && error) {
        // Moved aside, to be removed by the next install.
        const fs::path aside = fs::path(installed_).concat(kAsideSuffix);
        fs::remove(aside, error);
        fs::rename(installed_, aside, error);
        if (error) {
            problem = "the backend stays installed at " + pathText(installed_) + ": " + error.message();
            installed_.clear();
            return false;
        }
    }
    if (!saved_.empty())
        fs::rename(saved_, installed_, error);
    installed_.clear();
    return true;
}

} // namespace wqimhost
