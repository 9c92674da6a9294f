/*
 * Checks that writers of one log, whether threads or processes, exclude each other through a lock
 * whose place follows from the log's path. The parent test starts one of the disabled child tests
 * by name and hands it its request in an environment variable; the child answers with a marker
 * file or with its exit code. Some tests go through LogFileLock, which says yes or no, others call
 * the platform functions below it, which tell a timeout from an abandoned lock and hold the kept
 * size and the generation. Ownership belongs to a thread, so a wait and its release must come from
 * the same one. Away from Windows the lock is a file beside the log, and further tests check who
 * may own it and what becomes of one that does not fit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
#include "logfiles/FileTarget.h"
#include "logfiles/LogFileLock.h"
#include "platform/Files.h"
#include "platform/LogLock.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
namespace platform = wqim::platform;
using Clock = std::chrono::steady_clock;
using wqim::test::fileBytes;
using wqim::test::writeBytes;

// Suite and test name joined by a dot, as a test filter expects, so it must change together with
// the TEST below. The DISABLED_ prefix keeps the child's part out of an ordinary run.
const char kChildTest[] = "LogFileLockChild.DISABLED_HoldsTheLock";
const char kChildVariable[] = "WQIM_LOCK_CHILD";

// Measured on the steady clock, so a change of the system time cannot spoil a bound. Fractions are
// cut off: 1899.9 ms counts as 1899 and would miss a lower bound of 1900.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Splits the request at each bar. An empty last part is dropped, because getline finds nothing
// after the final bar: "log|marker|1000|" gives three parts, "log|marker|1000|die" four. A path
// that holds a bar would shift the parts behind it.
std::vector<std::string> fields(const char* request) {
    std::vector<std::string> parts;
    std::istringstream in(request);
    for (std::string part; std::getline(in, part, '|');)
        parts.push_back(part);
    return parts;
}

// Run in the child: takes the lock of the log, says so with a marker file,
// holds it for the time asked and gives it back; "die" ends the process
// while it holds the lock, after it kept a size and moved the generation.
TEST(LogFileLockChild, DISABLED_HoldsTheLock) {
    const char* request = std::getenv(kChildVariable);
    ASSERT_NE(request, nullptr);
    const std::vector<std::string> f = fields(request);
    ASSERT_GE(f.size(), 3u);
    LogFileLock lock;
    ASSERT_TRUE(lock.create(wqim::unicode::utf8ToUtf16(f[0]))) << wqim::unicode::utf16ToUtf8(lock.refusal());
    ASSERT_TRUE(lock.wait());
    // The size is asked first, since a request without a last word has just three parts.
    if (f.size() > 3 && f[3] == "die") {
        // A size of 1 that the next owner must not believe: the test of the dead owner expects it
        // to be unknown again where the lock is a file.
        platform::keepLogSize(lock.handle(), 1);
        platform::advanceLogGeneration(lock.handle());
    }
    // Written after the lock is owned and the words beside it are changed, because the parent
    // takes the mere existence of the marker as the sign to go on. The temporary stream closes the
    // file at the end of the statement.
    std::ofstream(fs::u8path(f[1])) << "held";
    // The "die" child sleeps here too. Its end comes from the parent's kill, which therefore has
    // to fall within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(f[2])));
    EXPECT_TRUE(lock.release());
}

// A child process that holds the lock of the log for holdMs.
class HoldingChild {
public:
    // The running number gives each child a marker of its own. Two children may serve one log
    // while both objects live, and the second would otherwise seem to hold the lock as soon as the
    // first one's marker is found.
    HoldingChild(const fs::path& log, int holdMs, const char* then = "")
        : marker_(fs::path(log).concat(".held-" + std::to_string(counter()++))),
          child_(kChildTest, kChildVariable,
                 log.u8string() + "|" + marker_.u8string() + "|" + std::to_string(holdMs) + "|" + then) {}
    // Kills first, so that the child cannot write its marker after the removal, and so that one
    // asked to hold for a minute does not outlive its test. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~HoldingChild() {
        child_.kill();
        std::error_code ignored;
        fs::remove(marker_, ignored);
    }

    // True once the child owns the lock.
    bool holds() {
        // A ceiling for a child that starts but never gets the lock; the marker is looked for
        // about every 10 ms. A child that did not start gives false at once.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (child_.started() && Clock::now() < deadline) {
            if (fs::exists(marker_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    wqim::test::ChildProcess& process() { return child_; }

private:
    // One count for all the objects of the process, held in a function-local static, so it is
    // ready at its first use.
    static std::atomic<int>& counter() {
        static std::atomic<int> value{0};
        return value;
    }
    // Must stay declared before child_: members are initialised in this order, and the child's
    // request contains the marker's path.
    fs::path marker_;
    wqim::test::ChildProcess child_;
};

// Each test has a log of its own, whose name no other test uses: on Windows
// the lock is named after the log's file name.
class LogFileLockTest : public ::testing::Test {
protected:
    // Gives another name at each call, so a test that needs a second, unrelated log just calls it
    // again.
    fs::path newLog() { return folder.path() / wqim::test::uniqueLogName(u"wqim-lock-test"); }
    static std::u16string u16(const fs::path& path) { return wqim::test::u16(path); }

    // Must stay declared before log, whose initialiser asks for this folder's path.
    wqim::test::TempFolder folder;
    const fs::path log = newLog();
};

// Follows one object from no handle through create() to closeHandle(). A second create() for
// another log succeeds without changing anything, so a caller cannot use it to switch logs;
// afterwards the closed object fails its waits just as the fresh one did.
TEST_F(LogFileLockTest, WithoutAHandleEveryWaitFails) {
    LogFileLock lock;
    EXPECT_FALSE(lock.wait());
    EXPECT_FALSE(lock.release());
    EXPECT_TRUE(lock.create(u16(log)));
    EXPECT_TRUE(lock.create(u16(newLog()))) << "another log keeps the first handle";
    EXPECT_TRUE(lock.wait());
    EXPECT_TRUE(lock.release());
    lock.closeHandle();
    EXPECT_FALSE(lock.hasHandle());
    EXPECT_FALSE(lock.wait());
}

// Waits are counted: after two waits and one release one is still open, so another thread must
// fail. Only the second release lets it in.
TEST_F(LogFileLockTest, OwnerTakesItAgainAndGivesBackEveryWait) {
    LogFileLock lock;
    ASSERT_TRUE(lock.create(u16(log)));
    ASSERT_TRUE(lock.wait());
    ASSERT_TRUE(lock.wait());  // a locked section that logs again
    ASSERT_TRUE(lock.release());

    // A thread of its own is needed, as the owning thread would simply be let in again. It opens
    // its own handle and releases on the same thread that waited; the join makes the result
    // readable here. While the lock is held, a try costs the full wait of about two seconds.
    auto tryFromAnotherThread = [this] {
        bool obtained = false;
        std::thread([&] {
            LogFileLock theirs;
            obtained = theirs.create(u16(log)) && theirs.wait();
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

TEST_F(LogFileLockTest, ExcludesOtherThreads) {
    // True while some thread is between wait() and release(). It is atomic so that a lock that
    // fails to exclude shows up as a count instead of a data race.
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> failedWaits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            LogFileLock lock;  // each target holds a handle of its own
            // The result is not asked here: without a handle every wait() fails, and the failures
            // appear in failedWaits.
            lock.create(u16(log));
            for (int i = 0; i < 100; ++i) {
                if (!lock.wait()) {
                    ++failedWaits;
                    continue;
                }
                // exchange() returns the value from before, so true means another thread had not
                // left yet. The yield below gives such a thread a chance to come in.
                if (inside.exchange(true))
                    ++overlaps;
                std::this_thread::yield();
                // Cleared before the release. The other way round, the next owner could still find
                // it true and count an overlap that never was.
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

TEST_F(LogFileLockTest, ProcessesShareTheLockOfOneLog) {
    // The hold of 1000 ms serves both bounds below. A wait that contended would last about that
    // long and miss the 900; the real wait must still see 300 of it, which leaves some 700 ms for
    // finding the marker and for the other log's turn. It also ends well before a wait gives up.
    HoldingChild child(log, 1000);
    ASSERT_TRUE(child.holds());

    LogFileLock otherLog;
    ASSERT_TRUE(otherLog.create(u16(newLog())));
    auto start = Clock::now();
    EXPECT_TRUE(otherLog.wait());
    EXPECT_LT(millisecondsSince(start), 900) << "the lock of another log does not contend";
    otherLog.release();

    LogFileLock lock;
    ASSERT_TRUE(lock.create(u16(log)));
    start = Clock::now();
    EXPECT_TRUE(lock.wait());
    EXPECT_GE(millisecondsSince(start), 300) << "obtained while the child still held it";
    lock.release();
    // The exit code covers the child's own expectations too, among them that its release
    // succeeded.
    EXPECT_EQ(child.process().wait(), 0);
}

TEST_F(LogFileLockTest, WaitGivesUpAfterAboutTwoSeconds) {
    // Far longer than the wait under test, so the lock cannot come free during it; the destructor
    // ends the child.
    HoldingChild child(log, 60000);
    ASSERT_TRUE(child.holds());
    LogFileLock lock;
    ASSERT_TRUE(lock.create(u16(log)));
    const auto start = Clock::now();
    EXPECT_FALSE(lock.wait());
    const long long elapsed = millisecondsSince(start);
    // The lower bound sits a little under two seconds. The upper one is wide, so that a busy
    // machine does not fail the test, yet it still catches a wait that never gives up.
    EXPECT_GE(elapsed, 1900);
    EXPECT_LE(elapsed, 10000);
}

// Uses the platform calls, because LogFileLock::wait() answers with a bool and could not show that
// the lock was abandoned rather than given back.
TEST_F(LogFileLockTest, LockOfADeadOwnerIsTakenAtOnce) {
    HoldingChild child(log, 60000, "die");
    ASSERT_TRUE(child.holds());
    child.process().kill();
    const platform::LogLockHandle lock = platform::openLogLock(u16(log));
    ASSERT_NE(lock, nullptr);
    const auto start = Clock::now();
    const platform::LogLockWait taken = platform::waitLogLock(lock, LogFileLock::kWaitMilliseconds);
#ifdef _WIN32
    // Wine does not always tell a terminated owner's mutex as abandoned.
    EXPECT_TRUE(taken == platform::LogLockWait::kAbandoned || taken == platform::LogLockWait::kObtained);
#else
    EXPECT_EQ(taken, platform::LogLockWait::kAbandoned);
    EXPECT_EQ(platform::keptLogSize(lock), platform::kUnknownLogSize)
        << "the dead owner may have appended without counting";
#endif
    // Less than the two seconds after which a wait gives up, so the lock was gained from the
    // owner's death and not at the end of the timeout.
    EXPECT_LT(millisecondsSince(start), 1500);
    EXPECT_TRUE(platform::releaseLogLock(lock));
    // Taken over, the lock is an ordinary one again, for this process and others.
    EXPECT_EQ(platform::waitLogLock(lock, LogFileLock::kWaitMilliseconds), platform::LogLockWait::kObtained);
    EXPECT_TRUE(platform::releaseLogLock(lock));
    // Starts while the first child's object, and so its marker, still exists; the separate marker
    // names keep holds() honest. With a hold of 0 ms it gives the lock back at once and ends by
    // itself.
    HoldingChild next(log, 0);
    EXPECT_TRUE(next.holds());
    EXPECT_EQ(next.process().wait(), 0);
}

// The words beside the lock: the size is kept from append to append and
// read from the file where it is unknown or near the limit, so bytes another
// program appended count there; the generation moves at a rotation.
TEST_F(LogFileLockTest, WritersKeepTheSizeAndTheGenerationBesideTheLock) {
    writeBytes(log, std::string(100, 'x'));  // another program's bytes
    const platform::LogLockHandle lock = platform::openLogLock(u16(log));
    ASSERT_NE(lock, nullptr);
    platform::FileHandle file = nullptr;
    ASSERT_TRUE(platform::openFileForWriting(u16(log), platform::FileOpening::kOpenExisting, file));
    const std::string record(10, 'r');
    // About a thousand million bytes, far above the sizes here, so the limit gives no reason to
    // ask the file.
    constexpr int64_t kFar = 1 << 30;
    int64_t size = 0;
    // The kept size is readable for the owner alone, so the lock is taken before the first look at
    // it and held until the end.
    ASSERT_EQ(platform::waitLogLock(lock, 2000), platform::LogLockWait::kObtained);
    EXPECT_EQ(platform::keptLogSize(lock), platform::kUnknownLogSize) << "a new lock knows no size";
    // No size is kept yet, so the file's 100 bytes are taken and the record's 10 added: 110, which
    // is then the kept size.
    ASSERT_TRUE(platform::appendLogRecord(lock, file, record.data(), record.size(), kFar, size));
    EXPECT_EQ(size, 110) << "read from the file";
    // The file now has 115 bytes while the kept size stays 110. The next append makes them 125 and
    // 120: a count kept beside the lock misses the five foreign bytes, one read from the file has
    // them.
    std::ofstream(log, std::ios::binary | std::ios::app) << std::string(5, 'o');  // appended past the lock
    ASSERT_TRUE(platform::appendLogRecord(lock, file, record.data(), record.size(), kFar, size));
#ifdef _WIN32
    EXPECT_EQ(size, 125) << "the seek to the end reports every byte";
#else
    EXPECT_EQ(size, 120) << "the kept size, without asking the file";
    EXPECT_EQ(platform::keptLogSize(lock), 120);
#endif
    // With 120 kept, ten more bytes would reach the limit of 130, so the file is asked: 125 and 10
    // make 135. This is how foreign bytes come to count before a rotation is decided.
    ASSERT_TRUE(platform::appendLogRecord(lock, file, record.data(), record.size(), 130, size));
    EXPECT_EQ(size, 135) << "near the limit the file's own size counts";

    const uint64_t generation = platform::logGeneration(lock);
    platform::advanceLogGeneration(lock);
#ifdef _WIN32
    EXPECT_EQ(platform::logGeneration(lock), 0u) << "a rotation keeps the live file here";
#else
    EXPECT_EQ(platform::logGeneration(lock), generation + 1);
#endif
    EXPECT_TRUE(platform::logLockInPlace(lock));
    EXPECT_TRUE(platform::releaseLogLock(lock));
    EXPECT_EQ(platform::keptLogSize(lock), platform::kUnknownLogSize) << "only for the lock's owner";
    platform::closeFile(file);
}

#ifndef _WIN32
// A child forked while its parent's thread holds the lock is another thread
// of another process: it does not own the lock, and cannot have it.
TEST_F(LogFileLockTest, ChildForkedByTheOwnerDoesNotOwnTheLock) {
    const platform::LogLockHandle lock = platform::openLogLock(u16(log));
    ASSERT_NE(lock, nullptr);
    // A timeout of 0 tries once. The parent keeps the lock over the fork, and the child inherits
    // the handle together with the memory.
    ASSERT_EQ(platform::waitLogLock(lock, 0), platform::LogLockWait::kObtained);
    const pid_t child = fork();
    if (child == 0) {
        // Either success counts as owning: being let in again as the owner would be, or being able
        // to give the lock back.
        const bool owns =
            platform::waitLogLock(lock, 0) == platform::LogLockWait::kObtained || platform::releaseLogLock(lock);
        // _exit skips the exit handlers and the stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(owns ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent still owns the lock, so the child's tries have not taken it away or given it back
    // on the parent's behalf.
    EXPECT_TRUE(platform::releaseLogLock(lock));
}

// Only root gives a file away.
bool giveTo(const fs::path& path, unsigned user, unsigned group) { return lchown(path.c_str(), user, group) == 0; }

// The two bytes are the UTF-16 little-endian byte order mark, so the log exists but has no
// records. chmod sets the mode exactly, whatever the umask took away when the file was made.
bool markLog(const fs::path& log, unsigned mode) {
    writeBytes(log, "\xFF\xFE");
    return chmod(log.c_str(), mode) == 0;
}

const char kTryChildTest[] = "LogFileLockChild.DISABLED_TriesTheLock";
// Exit codes of the child below. kMet means that it ran into the lock the parent holds, the one
// good answer; a lock obtained or none at all shows that the two did not meet.
constexpr int kMet = 0, kObtained = 1, kNoLock = 2;

// Run in the child: in the environment asked, tries the log's lock once,
// without waiting.
TEST(LogFileLockChild, DISABLED_TriesTheLock) {
    const std::vector<std::string> f = fields(std::getenv(kChildVariable));
    ASSERT_EQ(f.size(), 2u);
    const std::string& environment = f[1];
    // Each name changes one thing about the process before the lock is opened. "the same
    // environment" matches no branch and changes nothing, which gives the plain case to compare
    // with.
    if (environment == "runtime folder") {
        const fs::path runtime = fs::u8path(f[0]).parent_path() / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    } else if (environment == "no runtime folder") {
        unsetenv("XDG_RUNTIME_DIR");
    } else if (environment == "a /tmp of its own") {
        wqim::test::enterPrivateTmp();
    } else if (environment == "another user who may write the log") {
        wqim::test::becomeUser(wqim::test::kOtherUser);
    }
    const platform::LogLockHandle lock = platform::openLogLock(wqim::unicode::utf8ToUtf16(f[0]));
    if (!lock)
        std::_Exit(kNoLock);
    // Anything but a timeout counts as obtained, an abandoned lock included. _Exit hands the code
    // to the parent directly, past the test runner's own result.
    std::_Exit(platform::waitLogLock(lock, 0) == platform::LogLockWait::kTimedOut ? kMet : kObtained);
}

// The lock's place follows from the log: every process that writes it meets
// the same lock, whatever its environment says, root and another user who
// may write the log among them.
TEST(LogFileLockPlaceTest, EveryWriterOfTheLogMeetsOneLock) {
    // Outside /tmp, which a child of its own /tmp does not see (the build
    // itself may lie below /tmp).
    const fs::path here = fs::current_path();
    // The relative path starts with ".." exactly when the folder lies outside /tmp: "/tmp/build"
    // gives "build", "/home/build" gives "../home/build". rfind with position 0 looks at the start
    // alone.
    const bool belowTmp = here.lexically_relative("/tmp").native().rfind("..", 0) != 0;
    const fs::path folder = (belowTmp ? fs::path("/var/tmp") : here) / ("lock-place-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The other user has to get through the folder to the log, so everyone may read and enter it.
    // The log itself is then opened for writing to all; both modes are set explicitly because the
    // umask could have narrowed them.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path log = folder / "Install.log";
    writeBytes(log, "\xFF\xFE");
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const platform::LogLockHandle lock = platform::openLogLock(wqim::test::u16(log));
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(fs::is_regular_file(folder / "Install.log.lock"));
    // Held through the whole loop, so a child that finds the same lock must time out at once.
    ASSERT_EQ(platform::waitLogLock(lock, 0), platform::LogLockWait::kObtained);
    const wqim::test::ScopedEnvironment privateTmp("WQIM_PRIVATE_TMP_CHILD", "1");
    for (const char* environment : {"the same environment", "runtime folder", "no runtime folder", "a /tmp of its own",
                                    "another user who may write the log"}) {
        wqim::test::ChildProcess child(kTryChildTest, kChildVariable, log.u8string() + "|" + environment);
        const int result = child.wait();
        if (result == wqim::test::kNoPrivateTmp)
            continue;  // needs root
        EXPECT_EQ(result, kMet) << environment;
    }
    EXPECT_TRUE(platform::releaseLogLock(lock));
    fs::remove_all(folder);
}

// A lock file deleted or moved away while processes use it, as a cleaner
// might: the owner finds it gone, and every writer moves to the file made
// in its place, so none holds a lock of its own beside another's.
TEST_F(LogFileLockTest, LockFileGoneFromItsPlaceIsNoticed) {
    // The two ways of losing the file also differ in when it is noticed: the first case asks
    // logLockInPlace() while it still owns the lock, the second leaves the discovery to the next
    // wait.
    const struct {
        const char* what;
        void (*remove)(const fs::path& lockFile);
        bool askedBeforeARotation;  // else found at a later wait
    } cases[] = {
        {"deleted", [](const fs::path& lockFile) { fs::remove(lockFile); }, true},
        {"moved away", [](const fs::path& lockFile) { fs::rename(lockFile, fs::path(lockFile).concat(".old")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path log = newLog();
        const platform::LogLockHandle lock = platform::openLogLock(u16(log));
        ASSERT_NE(lock, nullptr);
        ASSERT_EQ(platform::waitLogLock(lock, 0), platform::LogLockWait::kObtained);
        const uint64_t generation = platform::logGeneration(lock);
        // Removed while this process owns the lock. The open handle still works on the old file,
        // but a newcomer finds nothing at the path.
        c.remove(fs::path(log).concat(".lock"));
        if (c.askedBeforeARotation) {
            EXPECT_FALSE(platform::logLockInPlace(lock)) << "an owner must not rotate on a lock nobody else meets";
        }
        EXPECT_TRUE(platform::releaseLogLock(lock));

        HoldingChild child(log, 60000);  // makes the file anew and holds it
        ASSERT_TRUE(child.holds());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // On the old file, which nobody holds now, this wait would succeed at once. A timeout
        // shows that the handle has moved to the new file and met the child there.
        EXPECT_EQ(platform::waitLogLock(lock, 300), platform::LogLockWait::kTimedOut)
            << "still on the lock file that is gone";
        child.process().kill();
        // Obtained or abandoned are both accepted, since the owner was killed and did not release.
        ASSERT_NE(platform::waitLogLock(lock, 2000), platform::LogLockWait::kTimedOut);
        // The move to a new file must show as a changed generation even though no rotation took
        // place, because the generation is what writers compare.
        EXPECT_NE(platform::logGeneration(lock), generation) << "writers reopen the log";
        EXPECT_TRUE(platform::logLockInPlace(lock));
        EXPECT_TRUE(platform::releaseLogLock(lock));
    }
}

// Who may own and enter the lock file follows from the log: whoever may
// write the log may take its lock, and nobody else can make it first.
TEST_F(LogFileLockTest, LockFileFollowsTheLogsOwnerAndMode) {
    using wqim::test::kOtherUser;
    // A user who is neither this process nor the log's other owner, for the cases where a right
    // can come only through the group or not at all.
    constexpr unsigned kThirdUser = kOtherUser + 1;
    // kMade: nothing was there. kTaken and kPutRight: the same file stays in use, in the second
    // case with its mode corrected. kReplaced: the foreign entry gives way to a file of this
    // process's user. kRefused: no lock, and the entry is left as it was.
    enum Outcome { kMade, kTaken, kPutRight, kReplaced, kRefused };
    struct Case {
        const char* what;
        // Prepares the log and the lock file; false where this user cannot.
        bool (*prepare)(const fs::path& log, const fs::path& lockFile);
        Outcome outcome;
        unsigned mode;  // of the lock file afterwards, where it is the library's
        // The value ~0u stands for the effective user, which is not known when the table is
        // written.
        unsigned owner;  // ditto; ~0u: this process's user
    };
    // A new lock file is readable and writable for exactly those the log lets write: 0644 gives
    // 0600, 0664 gives 0660, 0666 stays 0666, and no log gives 0600. Cases marked (root) need
    // giveTo(), which fails for an ordinary user, so they are left out there.
    const Case cases[] = {
        {"none yet, the log only its owner's to write", [](const fs::path& log, const fs::path&) {
             return markLog(log, 0644);
         }, kMade, 0600, ~0u},
        {"none yet, the log open to its group", [](const fs::path& log, const fs::path&) {
             return markLog(log, 0664);
         }, kMade, 0660, ~0u},
        {"none yet, the log open to everyone", [](const fs::path& log, const fs::path&) {
             return markLog(log, 0666);
         }, kMade, 0666, ~0u},
        {"none yet, no log", [](const fs::path&, const fs::path&) { return true; }, kMade, 0600, ~0u},
        {"none yet, the log another user's (root)", [](const fs::path& log, const fs::path&) {
             // Run as root, the lock file is made for the log's owner and not for root; with mode
             // 0600 the owner could otherwise not open it.
             return markLog(log, 0644) && giveTo(log, kOtherUser, kOtherUser);
         }, kMade, 0600, kOtherUser},
        {"ours, open to others", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             return markLog(log, 0644) && chmod(lockFile.c_str(), 0644) == 0;
         }, kPutRight, 0600, ~0u},
        {"ours, too short", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, std::string(10, '\0'));
             return markLog(log, 0644) && chmod(lockFile.c_str(), 0600) == 0;
         }, kRefused, 0, 0},
        {"ours, of another layout", [](const fs::path& log, const fs::path& lockFile) {
             // Tag and filling make 128 bytes, the right length, so it is the contents that are
             // refused here. The earlier layout below has 4 and 60, or 64 bytes.
             writeBytes(lockFile, "WLK9" + std::string(124, '\0'));
             return markLog(log, 0644) && chmod(lockFile.c_str(), 0600) == 0;
         }, kRefused, 0, 0},
        {"ours, of the earlier layout", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "WLK1" + std::string(60, '\0'));
             return markLog(log, 0644) && chmod(lockFile.c_str(), 0600) == 0;
         }, kRefused, 0, 0},
        {"a link of ours", [](const fs::path& log, const fs::path& lockFile) {
             // The target is an empty regular file of this user and would do by itself, so the
             // refusal is for the link.
             writeBytes(fs::path(log).concat(".elsewhere"), "");
             fs::create_symlink(fs::path(log).concat(".elsewhere"), lockFile);
             return markLog(log, 0644);
         }, kRefused, 0, 0},
        {"a folder", [](const fs::path& log, const fs::path& lockFile) {
             return fs::create_directory(lockFile) && markLog(log, 0644);
         }, kRefused, 0, 0},
        {"a pipe of ours", [](const fs::path& log, const fs::path& lockFile) {
             return mkfifo(lockFile.c_str(), 0600) == 0 && markLog(log, 0644);
         }, kRefused, 0, 0},
        {"a second name of another file of ours", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(fs::path(log).concat(".first"), "");
             fs::create_hard_link(fs::path(log).concat(".first"), lockFile);
             return markLog(log, 0644) && chmod(lockFile.c_str(), 0600) == 0;
         }, kRefused, 0, 0},
        {"another user's, who may not write the log (root)", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             return markLog(log, 0644) && chmod(lockFile.c_str(), 0600) == 0 && giveTo(lockFile, kOtherUser, kOtherUser);
         }, kReplaced, 0600, ~0u},
        {"another user's link (root)", [](const fs::path& log, const fs::path& lockFile) {
             // giveTo() uses lchown, so the link changes its owner and the device behind it is
             // untouched.
             fs::create_symlink("/dev/zero", lockFile);
             return markLog(log, 0644) && giveTo(lockFile, kOtherUser, kOtherUser);
         }, kReplaced, 0600, ~0u},
        {"another user's, of the log's group, who may not write the log (root)",
         [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             // The log belongs to the group, but 0644 does not let the group write, so membership
             // gives no claim to the lock. With 0664, further down, the same owner and group are
             // accepted.
             return markLog(log, 0644) && giveTo(log, 0, kOtherUser) && chmod(lockFile.c_str(), 0660) == 0 &&
                    giveTo(lockFile, kThirdUser, kOtherUser);
         }, kReplaced, 0600, ~0u},
        {"the log owner's (root)", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             return markLog(log, 0644) && giveTo(log, kOtherUser, kOtherUser) && chmod(lockFile.c_str(), 0600) == 0 &&
                    giveTo(lockFile, kOtherUser, kOtherUser);
         }, kTaken, 0600, kOtherUser},
        {"another user's, who may write the log (root)", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             return markLog(log, 0666) && chmod(lockFile.c_str(), 0666) == 0 && giveTo(lockFile, kOtherUser, kOtherUser);
         }, kTaken, 0666, kOtherUser},
        {"a member's of the group the log lets write (root)", [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             return markLog(log, 0664) && giveTo(log, 0, kOtherUser) && chmod(lockFile.c_str(), 0660) == 0 &&
                    giveTo(lockFile, kThirdUser, kOtherUser);
         }, kTaken, 0660, kThirdUser},
        {"the log owner's, open to a group the log does not let write (root)",
         [](const fs::path& log, const fs::path& lockFile) {
             writeBytes(lockFile, "");
             // The owner is right but the mode is too open, by the group's 0060. A file of this
             // process's own user is corrected in that case; another user's is refused.
             return markLog(log, 0644) && giveTo(log, kOtherUser, kOtherUser) && chmod(lockFile.c_str(), 0660) == 0 &&
                    giveTo(lockFile, kOtherUser, kOtherUser);
         }, kRefused, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path log = newLog();
        const fs::path lockFile = fs::path(log).concat(".lock");
        if (!c.prepare(log, lockFile))
            continue;
        // lstat describes a link itself and not its target, so the inode comparisons below are
        // about the entry at the lock's path.
        struct stat before {};
        const bool existed = lstat(lockFile.c_str(), &before) == 0;
        // Read only from a regular file: a folder has no bytes to read, and reading a pipe could
        // block.
        const std::string bytes = existed && S_ISREG(before.st_mode) ? fileBytes(lockFile) : std::string();
        std::u16string refusal;
        const platform::LogLockHandle lock = platform::openLogLock(u16(log), refusal);
        struct stat after {};
        ASSERT_EQ(lstat(lockFile.c_str(), &after), 0);
        if (c.outcome == kRefused) {
            EXPECT_EQ(lock, nullptr);
            EXPECT_THAT(wqim::unicode::utf16ToUtf8(refusal),
                        testing::StartsWith("refusing the lock file " + lockFile.string() + ": "));
            EXPECT_EQ(after.st_ino, before.st_ino) << "left alone";
            if (S_ISREG(after.st_mode)) {
                EXPECT_EQ(fileBytes(lockFile), bytes) << "never misread, never rewritten";
            }
            continue;
        }
        ASSERT_NE(lock, nullptr) << wqim::unicode::utf16ToUtf8(refusal);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        // Also holds for the files that were empty before: opening the lock lays them out at full
        // length.
        EXPECT_EQ(after.st_size, 128);
        // The mask leaves the permission bits and drops the file type, which st_mode also carries.
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, c.owner == ~0u ? geteuid() : c.owner);
        if (c.outcome == kTaken || c.outcome == kPutRight) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        // An accepted file must also work as a lock, not just have the right owner and mode.
        EXPECT_EQ(platform::waitLogLock(lock, 0), platform::LogLockWait::kObtained);
        EXPECT_TRUE(platform::releaseLogLock(lock));
    }
}

// Run as another user beside a squat in a sticky folder, which this user
// cannot remove: the lock is refused, and the log goes on without it.
TEST(LogFileLockChild, DISABLED_SquatThisUserCannotRemove) {
    // The request is the shared folder alone, with no bars to split.
    const fs::path folder = fs::u8path(std::getenv(kChildVariable));
    // Comes before the lock is opened, since root could remove the file that is in the way. This
    // user owns the log, so writing the record still works.
    wqim::test::becomeUser(wqim::test::kOtherUser + 1);
    const fs::path log = folder / "Install.log";
    std::u16string refusal;
    EXPECT_EQ(platform::openLogLock(wqim::test::u16(log), refusal), nullptr);
    EXPECT_EQ(wqim::unicode::utf16ToUtf8(refusal),
              "refusing the lock file " + log.string() + ".lock: it must be a regular file of a user who may write "
              "the log, open to nobody else, empty or of 128 bytes laid out by this library for this machine");
    FileTarget target;
    target.useFile(wqim::test::u16(log));
    ASSERT_TRUE(target.open());
    target.write(LogRecord(kLevelInfo, {u"1", u"S", u"M", u"C"}, RecordText<char16_t>{u"", u"", u"still written", nullptr}));
    target.close();
    const std::vector<std::string> lines = wqim::test::utf16Lines(log);
    // The warning about the refused lock comes first, then the record; losing the lock costs
    // neither the log nor the message.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], testing::HasSubstr("[WARN]"));
    EXPECT_THAT(lines[1], testing::EndsWith(" | still written"));
}

TEST_F(LogFileLockTest, SquatThisUserCannotRemoveIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to play two other users";
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    // In a folder with the sticky bit an entry can be removed by its owner, the folder's owner or
    // root. The child is none of these for the lock file, so replacing it is not possible.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    writeBytes(shared / "Install.log", "\xFF\xFE");
    // The log goes to the child's user and the lock file to a different one, who may not write a
    // log of mode 0644 or narrower. That makes the lock file one to reject, as in the table above.
    ASSERT_EQ(chown((shared / "Install.log").c_str(), wqim::test::kOtherUser + 1, wqim::test::kOtherUser + 1), 0);
    writeBytes(shared / "Install.log.lock", "");
    ASSERT_EQ(chown((shared / "Install.log.lock").c_str(), wqim::test::kOtherUser, wqim::test::kOtherUser), 0);
    wqim::test::ChildProcess child("LogFileLockChild.DISABLED_SquatThisUserCannotRemove", kChildVariable,
                                   shared.u8string());
    const int result = child.wait();
    if (result == wqim::test::kNoPrivateTmp)
        GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(result, 0);
}

// Run with a /tmp of its own: a lock file on a full file system is refused,
// said once, and the log's records still go where there is room; no signal.
TEST(LogFileLockChild, DISABLED_FullFileSystem) {
    wqim::test::enterPrivateTmp();
    const fs::path full = "/tmp/full";
    wqim::test::mountSmallFileSystem(full, "64k");
    const fs::path log = full / "Install.log";
    // Made before the space is used up, so the log does not depend on what the filler leaves over.
    writeBytes(log, "\xFF\xFE");
    {
        // Flushing after each block brings the error out at once: the failed flush marks the
        // stream, the next write fails and the loop ends. The scope closes the file before the
        // lock is tried.
        std::ofstream filler(full / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    std::u16string refusal;
    EXPECT_EQ(platform::openLogLock(wqim::test::u16(log), refusal), nullptr);
    EXPECT_EQ(wqim::unicode::utf16ToUtf8(refusal),
              "cannot reserve space for the lock file " + log.string() + ".lock: " + std::strerror(ENOSPC));

    FileTarget target;
    target.useFile(wqim::test::u16(log));
    ASSERT_TRUE(target.open());
    for (const char16_t* message : {u"one", u"two"})
        target.write(LogRecord(kLevelInfo, {u"1", u"S", u"M", u"C"}, RecordText<char16_t>{u"", u"", message, nullptr}));
    target.close();
    const std::vector<std::string> lines = wqim::test::utf16Lines(log);
    // Two records and a single warning: the refusal is reported once, before the first record, and
    // not again for the second.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], testing::HasSubstr("[WARN]"));
    EXPECT_THAT(lines[0], testing::HasSubstr("cannot reserve space for the lock file"));
    EXPECT_THAT(lines[1], testing::EndsWith(" | one"));
    EXPECT_THAT(lines[2], testing::EndsWith(" | two"));
}

TEST(LogFileLockPlaceTest, FullFileSystemRefusesTheLock) {
    // Goes through a child because the mounts must not touch the /tmp of this process, and because
    // a child killed by a signal can be told from one that ended well.
    const int result = wqim::test::runInPrivateTmp("LogFileLockChild.DISABLED_FullFileSystem");
    if (result == wqim::test::kNoPrivateTmp)
        GTEST_SKIP() << "needs root and mounts of its own";
    EXPECT_EQ(result, 0) << "a signal, or a failed expectation";
}

#endif

} // namespace
} // namespace mira
