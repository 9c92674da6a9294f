/*
 * Checks that a log file's lock excludes other threads and processes, can be retaken by its owning
 * thread, and passes on when its owner dies. Contention between processes comes from HoldingChild,
 * which runs the disabled holder test in a child process; the two talk through an environment
 * variable one way and a marker file in the temp folder the other way. A test has to see holds()
 * return true before it measures a wait, or the child may not own the lock yet. Outside Windows,
 * further tests plant unsuitable files where the lock files belong and expect a refusal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>

#include "ChildProcess.h"
#include "Files.h"
#include "MachineFolders.h"
#include "PrivateTmp.h"
#include "ScopedEnvironment.h"
#include "logfiles/LogFileLock.h"
#include "logfiles/FileTarget.h"
#include "platform/NamedLock.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Has to match the suite and test name of the holder below; after a rename of only one of them no
// child would take the lock.
const char kChildTest[] = "LogFileLockChild.DISABLED_HoldsTheLock";
const char kChildVariable[] = "WQIM_LOCK_CHILD";

// The lock is shared by name between processes, so a constant name would let two runs of these
// tests at the same time contend with each other.
std::u16string uniqueName() { return wqim::test::uniqueLogName(u"wqim-lock-test"); }

// The cast cuts off fractions: 1899.9 ms reads as 1899, so a lower bound of 1900 needs the full
// 1900 ms to have passed.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Run in the child: takes the lock, says so with a marker file, holds it for
// the time asked and gives it back.
TEST(LogFileLockChild, DISABLED_HoldsTheLock) {
    // The request has the form "name|marker|holdMs", as the HoldingChild constructor joins it, for
    // example "n|wqim-lock-marker-n|1000". Both getline calls consume their bar, which leaves the
    // number for the extraction; neither the name nor the marker may contain a bar.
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
    // Written only after wait() has succeeded, since the parent takes the file's existence as
    // proof of ownership. The stream is a temporary, so the file is closed before the sleep
    // begins.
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
    // With the error code, remove() reports a failure instead of throwing out of a destructor; a
    // marker that was never written is no error either.
    ~HoldingChild() {
        std::error_code ignored;
        fs::remove(fs::temp_directory_path() / marker_, ignored);
    }

    // True once the child owns the lock.
    bool holds() {
        // Polls every 10 ms. The 30 seconds leave room for a slow start of the child; a child that
        // did not start ends the loop at once, and both cases give false.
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
    // Has to stay declared before child_: members are initialised in the order of declaration, and
    // the request given to child_ is built from this string.
    std::string marker_;
    wqim::test::ChildProcess child_;
};

// Walks one object through its states: without a handle, wait() and release() return false, after
// create() they work, and closeHandle() leads back to the first state.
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

// The lock counts its waits. Two waits and one release leave one outstanding, so another thread is
// still kept out; the second release brings the count to zero and lets it in.
TEST(LogFileLockTest, OwnerTakesItAgainAndGivesBackEveryWait) {
    const std::u16string name = uniqueName();
    LogFileLock lock;
    ASSERT_TRUE(lock.create(name));
    ASSERT_TRUE(lock.wait());
    ASSERT_TRUE(lock.wait());  // a locked section that logs again
    ASSERT_TRUE(lock.release());

    // Ownership belongs to the thread, so a try from the test's own thread would simply succeed as
    // one more wait. The join before the return makes the captured reference to obtained valid and
    // its value final. A refused try lasts as long as wait() does before it gives up.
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

// Four threads enter the locked section up to 100 times each, through separate LogFileLock objects
// that share nothing but the name.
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
                // Without the lock the thread must neither enter the section nor release, so it
                // skips the round. The failure is counted, because rounds skipped in silence would
                // make the overlap check pass without testing much.
                if (!lock.wait()) {
                    ++failedWaits;
                    continue;
                }
                // exchange() returns the former value: true means another thread set the flag and
                // has not cleared it yet, so two are inside at once. The yield that follows
                // invites such an overlap if the lock lets one through.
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
    // The hold of 1000 ms sets both bounds below: a wait that is not held up ends under 900 ms,
    // and one that is held up lasts at least 300 ms. The difference leaves 700 ms for the child's
    // marker to be noticed and the other lock to be tried before the second clock starts.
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
    // The child would hold the lock for a minute, far beyond the upper bound, so the wait can only
    // end by giving up. The bounds of 1900 and 10000 ms allow for coarse timers and a loaded
    // machine, and kill() spares the test the rest of the minute.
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

// Uses the platform calls directly, because LogFileLock::wait() gives only true or false and could
// not tell an abandoned lock from one obtained normally.
TEST(LogFileLockTest, LockOfADeadOwnerIsTakenAtOnce) {
    namespace platform = wqim::platform;
    const std::u16string name = uniqueName();
    HoldingChild child(name, 60000);
    ASSERT_TRUE(child.holds());
    child.process().kill();
    const platform::NamedLockHandle lock = platform::openNamedLock(name);
    ASSERT_NE(lock, nullptr);
    const auto start = Clock::now();
    const platform::NamedLockWait taken = platform::waitNamedLock(lock, LogFileLock::kWaitMilliseconds);
#ifdef _WIN32
    // Wine does not always tell a terminated owner's mutex as abandoned.
    EXPECT_TRUE(taken == platform::NamedLockWait::kAbandoned || taken == platform::NamedLockWait::kObtained);
#else
    EXPECT_EQ(taken, platform::NamedLockWait::kAbandoned);
#endif
    // Below the roughly two seconds after which a wait gives up, so the takeover came from the
    // owner's death and not at the end of the time limit.
    EXPECT_LT(millisecondsSince(start), 1500);
    EXPECT_TRUE(platform::releaseNamedLock(lock));
    // Taken over, the lock is an ordinary one again, for this process and others.
    EXPECT_EQ(platform::waitNamedLock(lock, LogFileLock::kWaitMilliseconds), platform::NamedLockWait::kObtained);
    EXPECT_TRUE(platform::releaseNamedLock(lock));
    HoldingChild next(name, 0);
    EXPECT_TRUE(next.holds());
    // The child exits with 0 only if its own create, wait and release succeeded, which shows that
    // the lock taken over works for another process too.
    EXPECT_EQ(next.process().wait(), 0);
}

#ifndef _WIN32
// A child forked while its parent's thread holds the lock is another thread
// of another process: it does not own the lock, and cannot have it.
TEST(LogFileLockTest, ChildForkedByTheOwnerDoesNotOwnTheLock) {
    namespace platform = wqim::platform;
    const platform::NamedLockHandle lock = platform::openNamedLock(uniqueName());
    ASSERT_NE(lock, nullptr);
    // A timeout of 0 makes this a plain try. The child gets a copy of the parent's memory,
    // including whatever the handle records about the owner, so ownership must not be judged by
    // that memory alone.
    ASSERT_EQ(platform::waitNamedLock(lock, 0), platform::NamedLockWait::kObtained);
    const pid_t child = fork();
    if (child == 0) {
        const bool owns = platform::waitNamedLock(lock, 0) == platform::NamedLockWait::kObtained ||
                          platform::releaseNamedLock(lock);
        // _exit() ends the child without running exit handlers or flushing the output buffers
        // copied from the parent, which would otherwise print the parent's pending output twice.
        // Status 1 means that the child could take or release the lock.
        _exit(owns ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(platform::releaseNamedLock(lock));
}

// The lock lives in a file of the user's lock folder; one that is not as
// the library lays it out is refused, and the lock says why.
TEST(LogFileLockTest, LockFileNotLaidOutByTheLibraryIsRefused) {
    // Unset, so that the lock files go to the folder in /tmp where the cases plant theirs; with a
    // runtime folder the planted files would not be met.
    const wqim::test::ScopedEnvironment noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
    const fs::path folder = "/tmp/wqim-locks-" + std::to_string(getuid());
    {
        LogFileLock lock;  // makes the folder
        ASSERT_TRUE(lock.create(uniqueName()));
    }
    // Each makes the file at the path; false when this user cannot.
    const struct {
        const char* what;
        // Captureless lambdas convert to this plain function pointer. The sizes of 10 and 65 bytes
        // lie on either side of 64, and the row with 64 bytes has the right length but the wrong
        // content.
        bool (*prepare)(const fs::path& file);
    } cases[] = {
        {"too short", [](const fs::path& file) { return bool(std::ofstream(file, std::ios::binary) << std::string(10, '\0')); }},
        {"too long", [](const fs::path& file) { return bool(std::ofstream(file, std::ios::binary) << std::string(65, '\0')); }},
        {"readable by others",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary).close();
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
             return true;
         }},
        {"not made by the library",
         [](const fs::path& file) { return bool(std::ofstream(file, std::ios::binary) << std::string(64, 'x')); }},
        {"a link", [](const fs::path& file) { fs::create_symlink("/dev/null", file); return true; }},
        {"a folder", [](const fs::path& file) { return fs::create_directory(file); }},
        {"a pipe", [](const fs::path& file) { return mkfifo(file.c_str(), 0600) == 0; }},
        {"of another user",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary).close();
             return chown(file.c_str(), wqim::test::kOtherUser, wqim::test::kOtherUser) == 0;  // only root can
         }},
    };
    for (const auto& c : cases) {
        const std::u16string name = uniqueName();
        const fs::path file = folder / (wqim::unicode::utf16ToUtf8(name) + ".lock");
        std::error_code ignored;
        if (!c.prepare(file)) {
            // prepare() can fail after it has made the file, as when chown() is denied to an
            // ordinary user, so the leftover is removed before the case is skipped.
            fs::remove(file, ignored);
            continue;
        }
        LogFileLock lock;
        EXPECT_FALSE(lock.create(name)) << c.what;
        // Only the start is compared: the message has to name the file, while the reason after the
        // colon differs from case to case.
        EXPECT_THAT(wqim::unicode::utf16ToUtf8(lock.refusal()),
                    testing::StartsWith("refusing the lock file " + file.string() + ": "))
            << c.what;
        fs::remove(file, ignored);
    }
}

// Where the system gives the user a runtime folder, the lock files live in
// its "wqim-locks"; a runtime folder that is not the user's alone does not
// count, and the lock files stay in /tmp/wqim-locks-<uid>.
TEST(LogFileLockTest, LockFilesLiveInTheUsersRuntimeFolder) {
    wqim::test::TempFolder runtime;
    const fs::path fallback = "/tmp/wqim-locks-" + std::to_string(getuid());
    const struct {
        const char* what;
        fs::perms mode;
        bool used;
    } cases[] = {{"the user's alone", fs::perms::owner_all, true},
                 {"open to others", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, false}};
    for (const auto& c : cases) {
        // Replaces the mode of the same folder for each case: first 0700, then 0711, where others
        // may only pass through. That alone moves the lock file to the fallback, and the two
        // checks below demand it in exactly one of the places.
        fs::permissions(runtime.path(), c.mode);
        const wqim::test::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
        const std::u16string name = uniqueName();
        const std::string file = wqim::unicode::utf16ToUtf8(name) + ".lock";
        LogFileLock lock;
        ASSERT_TRUE(lock.create(name)) << c.what;
        EXPECT_EQ(fs::exists(runtime.path() / "wqim-locks" / file), c.used) << c.what;
        EXPECT_EQ(fs::exists(fallback / file), !c.used) << c.what;
    }
}

// Run with a /tmp of its own: whatever another local user may have put at
// the lock folder's path in /tmp is refused, and the log goes on without
// the lock.
TEST(LogFileLockChild, DISABLED_RefusesALockFolderNotOfTheUser) {
    // Has to come first: the squats are planted at the real path of the lock folder, which must
    // not be the /tmp that other programs use.
    wqim::test::enterPrivateTmp();
    const wqim::test::ScopedEnvironment noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
    const fs::path locks = "/tmp/wqim-locks-" + std::to_string(getuid());
    fs::create_directory("/tmp/log");
    for (const wqim::test::Squat& squat : wqim::test::squats()) {
        SCOPED_TRACE(squat.what);
        squat.plant(locks);
        LogFileLock lock;
        EXPECT_FALSE(lock.create(uniqueName()));
        EXPECT_EQ(wqim::unicode::utf16ToUtf8(lock.refusal()),
                  "refusing the lock folder " + locks.string() + ": it must be a folder of this user with mode 0700");

        FileTarget target;
        target.useFile(u"/tmp/log/Install.log");
        // Opening succeeds although the lock was refused. The log then holds exactly two lines,
        // the warning first and the record after it.
        ASSERT_TRUE(target.open());
        target.write(LogRecord(kLevelInfo, {u"1", u"S", u"M", u"C"}, RecordText<char16_t>{u"", u"", u"still written", nullptr}));
        target.close();
        const std::vector<std::string> lines = wqim::test::utf16Lines("/tmp/log/Install.log");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_THAT(lines[0], testing::HasSubstr("[WARN]"));
        EXPECT_THAT(lines[1], testing::EndsWith(" | still written"));

        // Frees the path for the next squat. The log goes as well, or the next round would find
        // more than its two lines.
        wqim::test::undoSquats(locks);
        fs::remove("/tmp/log/Install.log");
    }
}

TEST(LogFileLockTest, LockFolderNotOfTheUserIsRefused) {
    const int result = wqim::test::runInPrivateTmp("LogFileLockChild.DISABLED_RefusesALockFolderNotOfTheUser");
    // A result of its own for a system that cannot give the child a private /tmp, so that the test
    // is skipped there and not reported as failed.
    if (result == wqim::test::kNoPrivateTmp)
        GTEST_SKIP() << "needs root and a /tmp of its own";
    EXPECT_EQ(result, 0);
}

#endif

} // namespace
} // namespace mira
