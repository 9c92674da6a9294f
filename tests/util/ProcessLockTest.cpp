#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "util/ProcessLock.h"

namespace wqim {
namespace {

TEST(ProcessLockTest, HolderMayEnterAgain) {
    ProcessLockGuard outer;
    ProcessLockGuard inner;
    SUCCEED();
}

TEST(ProcessLockTest, ExcludesOtherThreads) {
    std::atomic<bool> entered{false};
    std::thread other;
    {
        ProcessLockGuard guard;
        other = std::thread([&] {
            ProcessLockGuard theirs;
            entered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
}

} // namespace
} // namespace wqim
