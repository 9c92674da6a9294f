// Where the backend's own dependencies are looked for: beside it in WQBox
// and in the system's folders, never in the host's current folder, which
// may be anyone's (a download folder): a library put there under the name
// of a dependency would run inside the installer, often elevated.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "BackendHarness.h"
#include "MachineFolders.h"
#include "platform/DynamicLibrary.h"
#include "wqim.h"

namespace wqim::test {
namespace {

namespace fs = std::filesystem;

// Restores the current folder when the test ends.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() {
        std::error_code ignored;
        fs::current_path(before_, ignored);
    }

private:
    fs::path before_;
};

TEST(DependencySearchTest, BesideTheBackendYesInTheCurrentFolderNo) {
#ifndef _WIN32
    GTEST_SKIP() << "the dynamic loader of Linux searches neither (only the backend's own run path)";
#else
    MachineFolders folders;
    const fs::path backend = folders.backendFolder() / fs::path(std::u16string(platform::backendLibraryFileName()));
    const fs::path dependency = fs::path(WQIM_TEST_BACKEND_DEPENDENCY);
    const fs::path beside = folders.backendFolder() / dependency.filename();
    fs::create_directories(folders.backendFolder());
    fs::copy_file(WQIM_TEST_BACKEND_DEPENDENT, backend, fs::copy_options::overwrite_existing);
    NotificationRecorder notes;
    HostCallbackRecord host{NotificationRecorder::callback()};

    // The backend's folder is where its maker puts what it needs.
    fs::copy_file(dependency, beside, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ssim_startWorkflow(&host), 0) << "a dependency beside the backend is found";
    EXPECT_EQ(ssim_endWorkflow(), 0);
    std::error_code ignored;
    fs::remove(beside, ignored);

    // Last: a library whose dependency is not found stays mapped under Wine.
    TempFolder current;
    fs::copy_file(dependency, current.path() / dependency.filename());
    {
        const CurrentFolder inside(current.path());
        EXPECT_EQ(ssim_startWorkflow(&host), 1) << "a library in the host's current folder was taken";
        EXPECT_EQ(ssim_endWorkflow(), 0);
    }
    fs::remove(backend, ignored);
#endif
}

} // namespace
} // namespace wqim::test
