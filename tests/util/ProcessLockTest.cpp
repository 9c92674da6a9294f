#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "util/ProcessLock.h"

namespace wqim {
namespace {

// Lost updates of a plain counter show any moment two threads were inside
// at once; the nested guard is the install log sink logging again.
TEST(ProcessLockTest, NestedGuardsOnManyThreadsLoseNoUpdate) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    volatile long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < kRounds; ++i) {
                ProcessLockGuard outer;
                ProcessLockGuard inner;
                counter = counter + 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// What the owner wrote last before its outer guard went is what another
// thread sees once it gets in: it waited for the last guard, not the first.
TEST(ProcessLockTest, AnotherThreadEntersOnlyAfterTheOwnersLastGuard) {
    std::atomic<bool> asking{false};
    std::atomic<int> step{0};
    std::atomic<int> seen{-1};
    std::thread other;
    {
        ProcessLockGuard outer;
        {
            ProcessLockGuard inner;
            other = std::thread([&] {
                asking = true;
                ProcessLockGuard theirs;
                seen = step.load();
            });
            while (!asking)
                std::this_thread::yield();
            step = 1;
        }
        // A lock that let go with the inner guard has let the other thread in
        // by now or soon; give it the chance without waiting on a clock.
        for (int i = 0; i < 1000 && seen < 0; ++i)
            std::this_thread::yield();
        step = 2;
    }
    other.join();
    EXPECT_EQ(seen, 2);
}

} // namespace
} // namespace wqim
