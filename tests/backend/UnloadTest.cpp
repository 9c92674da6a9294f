// A careless host that unloads the library while the backend's worker still
// reports to it: once a session is open the library stays loaded, so the
// worker's progress still reaches the host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BackendHarness.h"
#include "ChildProcess.h"
#include "platform/DynamicLibrary.h"

namespace wqim::test {
namespace {

std::atomic<int> notifications{0};

int32_t WQIM_CDECL countNotification(const HostProgressNotification*) {
    ++notifications;
    return 0;
}

template <typename Function>
Function exported(void* library, const char* name) {
    return reinterpret_cast<Function>(platform::findSymbol(library, name));
}

bool waitFor(int count) {
    for (int i = 0; i < 2000 && notifications < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return notifications >= count;
}

// Loads the shipped library as a host does, starts a slow install and
// unloads the library in the middle of it. Ends the process with 0 when
// progress still arrived afterwards; a crash ends it otherwise. The machine
// and its backend are the parent's.
TEST(UnloadChild, DISABLED_UnloadInTheMiddleOfAnInstall) {
    const platform::LoadedLibrary loaded = platform::loadLibrary(std::filesystem::path(WQIM_SHIPPED_LIBRARY).u16string());
    void* library = loaded.handle;
    ASSERT_NE(library, nullptr) << loaded.errorCode;
    const auto start = exported<int32_t(WQIM_CDECL*)(const HostCallbackRecord*)>(library, "ssim_startWorkflow");
    const auto act = exported<int32_t(WQIM_CDECL*)(const HostRequestRecord*)>(library, "ssim_UserAction");
    ASSERT_TRUE(start && act);

    HostCallbackRecord host{&countNotification};
    ASSERT_EQ(0, start(&host));
    Request install(u"install", u"<DriverInfo><RequestInfo><BackendScenario>slow:5</BackendScenario></RequestInfo></DriverInfo>");
    ASSERT_EQ(0, act(install.get()));
    ASSERT_TRUE(waitFor(1));

    platform::freeLibrary(library);
    const int before = notifications;
    const bool progressed = waitFor(before + 10);
    // The backend's worker still runs: leave at once, as a host ending would.
    std::_Exit(progressed ? 0 : 3);
}

TEST(UnloadTest, HostUnloadingTheLibraryInTheMiddleOfAWorkflow) {
    MachineFolders folders;
    InstalledBackend backend(folders, WQIM_REFERENCE_BACKEND);
    ChildProcess child("UnloadChild.DISABLED_UnloadInTheMiddleOfAnInstall", "WQIM_UNLOAD_CHILD", "1");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(0, child.wait());
}

} // namespace
} // namespace wqim::test
