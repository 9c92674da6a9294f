/*
 * Gives tests the folders the library will see, and temporary folders of their own. Off Windows
 * the constructor first points the environment variables at a new tree and only then asks the
 * platform layer for the folders; asked earlier, it could not report the new tree. The accessors
 * return the paths stored at that moment.
 */
#include "MachineFolders.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "platform/KnownFolders.h"
#include "platform/Unicode.h"

namespace fs = std::filesystem;

namespace wqim::test {
namespace {

// Only composes a name; the callers create the folder. The counter tells apart calls that fall on
// the same clock tick.
fs::path uniqueTempPath(const char* stem) {
    static std::atomic<unsigned> counter{0};
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    return fs::temp_directory_path() /
           (std::string(stem) + "-" + std::to_string(tick) + "-" + std::to_string(counter++));
}

fs::path knownFolder(int id) {
    std::u16string path;
    platform::queryKnownFolder(id, path);
    return fs::path(path);
}

#ifndef _WIN32
void setFolder(const char* variable, const fs::path& path) {
    // The folder exists before the variable names it. The final 1 overwrites an earlier value, so
    // the latest MachineFolders decides what is found.
    fs::create_directories(path);
    setenv(variable, path.c_str(), 1);
}
#endif

} // namespace

MachineFolders::MachineFolders() {
#ifndef _WIN32
    root_ = uniqueTempPath("wqim-machine");
    setFolder("WQIM_COMMON_APPDATA", root_ / "ProgramData");
    setFolder("WQIM_PROGRAM_FILES", root_ / "Program Files");
    setFolder("WQIM_PROGRAM_FILES_COMMON", root_ / "Common Files");
#endif
    commonAppData_ = knownFolder(platform::kCommonAppData);
    programFiles_ = knownFolder(platform::kProgramFiles);
    programFilesCommon_ = knownFolder(platform::kProgramFilesCommon);
}

MachineFolders::~MachineFolders() {
#ifndef _WIN32
    // The overload with an error code does not throw on a file system error, which would end the
    // program when it left a destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
#endif
}

fs::path MachineFolders::backendFolder() const {
    // Composes the path without creating it; a test that needs the folder makes it.
    return programFilesCommon_ / "Norvane" / "Norvane Desktop Common" / "WQBox";
}

TempFolder::TempFolder() : path_(uniqueTempPath("wqim-test")) { fs::create_directories(path_); }

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::u16string u16(const fs::path& path) { return path.u16string(); }

std::string utf8(const std::u16string& text) { return unicode::utf16ToUtf8(text); }

} // namespace wqim::test
