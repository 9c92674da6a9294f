#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "logfiles/LogFileLock.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kChildTest[] = "LogFileLockChild.DISABLED_HoldsTheLock";
const char kChildVariable[] = "WQIM_LOCK_CHILD";

std::u16string uniqueName() { return wqim::test::uniqueLogName(u"wqim-lock-test"); }

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Run in the child: takes the lock, says so with a marker file, holds it for
// the time asked and gives it back.
TEST(LogFileLockChild, DISABLED_HoldsTheLock) {
    const char* request = std::getenv(kChildVariable);
    ASSERT_NE(request, nullptr);
    std::istringstream fields(request);
    std::string name, marker;
    int holdMs = 0;
    std::getline(fields, name, '|');
    std::getline(fields, marker, '|');
    fields >> holdMs;
    LogFileLock lock;
    ASSERT_TRUE(lock.create(wqim::unicode::utf8ToUtf16(name)));
    ASSERT_TRUE(lock.wait());
    std::ofstream(fs::temp_directory_path() / marker) << "held";
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    EXPECT_TRUE(lock.release());
}

// A child process that holds the named lock for holdMs.
class HoldingChild {
public:
    HoldingChild(const std::u16string& name, int holdMs)
        : marker_("wqim-lock-marker-" + wqim::unicode::utf16ToUtf8(name)),
          child_(kChildTest, kChildVariable,
                 wqim::unicode::utf16ToUtf8(name) + "|" + marker_ + "|" + std::to_string(holdMs)) {}
    ~HoldingChild() {
        std::error_code ignored;
        fs::remove(fs::temp_directory_path() / marker_, ignored);
    }

    // True once the child owns the lock.
    bool holds() {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (child_.started() && Clock::now() < deadline) {
            if (fs::exists(fs::temp_directory_path() / marker_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    wqim::test::ChildProcess& process() { return child_; }

private:
    std::string marker_;
    wqim::test::ChildProcess child_;
};

TEST(LogFileLockTest, WithoutAHandleEveryWaitFails) {
    LogFileLock lock;
    EXPECT_FALSE(lock.wait());
    EXPECT_FALSE(lock.release());
    const std::u16string name = uniqueName();
    EXPECT_TRUE(lock.create(name));
    EXPECT_TRUE(lock.create(u"another name keeps the first handle"));
    EXPECT_TRUE(lock.wait());
    EXPECT_TRUE(lock.release());
    lock.closeHandle();
    EXPECT_FALSE(lock.hasHandle());
    EXPECT_FALSE(lock.wait());
}

TEST(LogFileLockTest, OwnerTakesItAgainAndGivesBackEveryWait) {
    const std::u16string name = uniqueName();
    LogFileLock lock;
    ASSERT_TRUE(lock.create(name));
    ASSERT_TRUE(lock.wait());
    ASSERT_TRUE(lock.wait());  // a locked section that logs again
    ASSERT_TRUE(lock.release());

    auto tryFromAnotherThread = [&name] {
        bool obtained = false;
        std::thread([&] {
            LogFileLock theirs;
            obtained = theirs.create(name) && theirs.wait();
            if (obtained)
                theirs.release();
        }).join();
        return obtained;
    };
    EXPECT_FALSE(tryFromAnotherThread());
    EXPECT_FALSE(LogFileLock().release()) << "a thread that does not own it cannot give it back";
    ASSERT_TRUE(lock.release());
    EXPECT_TRUE(tryFromAnotherThread());
}

TEST(LogFileLockTest, ExcludesOtherThreads) {
    const std::u16string name = uniqueName();
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> failedWaits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            LogFileLock lock;  // each target holds a handle of its own
            lock.create(name);
            for (int i = 0; i < 100; ++i) {
                if (!lock.wait()) {
                    ++failedWaits;
                    continue;
                }
                if (inside.exchange(true))
                    ++overlaps;
                std::this_thread::yield();
                inside = false;
                lock.release();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(failedWaits, 0);
}

TEST(LogFileLockTest, ProcessesShareTheLockOfOneName) {
    const std::u16string name = uniqueName();
    HoldingChild child(name, 1000);
    ASSERT_TRUE(child.holds());

    LogFileLock otherFile;
    ASSERT_TRUE(otherFile.create(uniqueName()));
    auto start = Clock::now();
    EXPECT_TRUE(otherFile.wait());
    EXPECT_LT(millisecondsSince(start), 900) << "a lock of another name does not contend";
    otherFile.release();

    LogFileLock lock;
    ASSERT_TRUE(lock.create(name));
    start = Clock::now();
    EXPECT_TRUE(lock.wait());
    EXPECT_GE(millisecondsSince(start), 300) << "obtained while the child still held it";
    lock.release();
    EXPECT_EQ(child.process().wait(), 0);
}

TEST(LogFileLockTest, WaitGivesUpAfterAboutTwoSeconds) {
    const std::u16string name = uniqueName();
    HoldingChild child(name, 60000);
    ASSERT_TRUE(child.holds());
    LogFileLock lock;
    ASSERT_TRUE(lock.create(name));
    const auto start = Clock::now();
    EXPECT_FALSE(lock.wait());
    const long long elapsed = millisecondsSince(start);
    EXPECT_GE(elapsed, 1900);
    EXPECT_LE(elapsed, 10000);
    child.process().kill();
}

TEST(LogFileLockTest, LockOfADeadOwnerIsTakenAtOnce) {
    const std::u16string name = uniqueName();
    HoldingChild child(name, 60000);
    ASSERT_TRUE(child.holds());
    child.process().kill();
    LogFileLock lock;
    ASSERT_TRUE(lock.create(name));
    const auto start = Clock::now();
    EXPECT_TRUE(lock.wait());
    EXPECT_LT(millisecondsSince(start), 1500);
    lock.release();
}

} // namespace
} // namespace mira
