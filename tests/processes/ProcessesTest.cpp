// Host processes sharing one log, as users run them: starting together on a
// folder without a log, killed in the middle of writing, and held up by a
// lock that another process keeps past the wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "ChildProcess.h"
#include "FileTargetSeam.h"
#include "LogText.h"
#include "MachineFolders.h"
#include "ScopedEnvironment.h"
#include "host/InstallLogSink.h"
#include "logfiles/LogFileLock.h"
#include "installlog/InstallLogFolder.h"
#include "logfiles/DebuggerOutputTarget.h"
#include "logfiles/FileTarget.h"
#include "util/Decimal.h"
#include "platform/FaultInjection.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"
#include "util/HostText.h"
#include "wqim.h"

namespace wqim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kChildTest[] = "ProcessesChild.DISABLED_Run";
const char kChildVariable[] = "WQIM_PROCESSES_CHILD";

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, '|');)
        out.push_back(field);
    return out;
}

bool waitForFile(const fs::path& path, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    while (!fs::exists(path)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// A target on "Install.log" in the folder, set up the way the install log
// sets up its own.
class FolderTarget {
public:
    explicit FolderTarget(const fs::path& folder, mira::DebuggerOutputTarget* debugger = nullptr) {
        target_.mirrorTo(debugger);
        setInstallLogFolder(target_, test::u16(folder).c_str());
        target_.open();
    }
    ~FolderTarget() { target_.close(); }
    // TRACE: the limit of 50 MiB, which a target at INFO rotates far below.
    void rotateLater() { mira::FileTargetSeam::setThreshold(target_, mira::kLevelTrace); }
    void write(const std::string& message) {
        const std::u16string text = unicode::utf8ToUtf16(message);
        target_.write(mira::LogRecord(mira::kLevelInfo, {process_.c_str(), u"WQSetup", u"WQSetup", u""},
                                      mira::RecordText<char16_t>{u"", u"", text.c_str(), nullptr}));
    }

private:
    mira::FileTarget target_;
    std::u16string process_ = decimalText(platform::currentProcessId());
};

// The files of a folder besides the log's lock file (Linux).
long logFiles(const fs::path& folder) {
    long count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() != ".lock";
    return count;
}

// Run in a child; what it does is in its variable:
//   start|folder|control|index|records  waits for control/go, then writes
//   writer|folder|control                writes until it is killed
//   hold|log|control|ms                  holds the lock of the log file for ms
//   tear|folder|control                  dies holding the lock, half a line written
//   rotate|folder|control|step           opens the log, which rotates, and dies at the step
//                                        (copy, cut, name; where the live file is renamed:
//                                        name, create) as a kill would
//   lockless|folder|control              writes without the log's lock until control/stop,
//                                        then says how many records in control/lockless
//   debugger|folder|control              writes with the debugger sink too until control/stop
TEST(ProcessesChild, DISABLED_Run) {
    const char* request = std::getenv(kChildVariable);
    ASSERT_NE(request, nullptr);
    const std::vector<std::string> f = fields(request);
    ASSERT_GE(f.size(), 3u);
    const fs::path control = fs::u8path(f[2]);
    if (f[0] == "start") {
        touch(control / ("ready-" + f[3]));
        ASSERT_TRUE(waitForFile(control / "go"));
        FolderTarget target(fs::u8path(f[1]));
        for (int i = 0, records = std::stoi(f[4]); i < records; ++i)
            target.write("p" + f[3] + " r" + std::to_string(i));
    } else if (f[0] == "writer") {
        FolderTarget target(fs::u8path(f[1]));
        touch(control / "writing");
        for (long i = 0;; ++i)
            target.write("child " + std::to_string(i));
    } else if (f[0] == "hold") {
        mira::LogFileLock lock;
        ASSERT_TRUE(lock.create(unicode::utf8ToUtf16(f[1])));
        ASSERT_TRUE(lock.wait());
        touch(control / "held");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(f[3])));
        lock.release();
    } else if (f[0] == "debugger") {
        // The debugger sink beside the file sink, as the install log has it:
        // its lines go out in the file's turns, under the file's lock.
        mira::DebuggerOutputTarget debugger;
        ASSERT_TRUE(debugger.open());
        FolderTarget target(fs::u8path(f[1]), &debugger);
        for (long i = 0; !fs::exists(control / "stop"); ++i) {
            for (int j = 0; j < 50; ++j)
                target.write("debugger " + std::to_string(i));
        }
    } else if (f[0] == "tear") {
        mira::LogFileLock lock;
        ASSERT_TRUE(lock.create(test::u16(fs::u8path(f[1]) / "Install.log")));
        ASSERT_TRUE(lock.wait());
        std::ofstream(fs::u8path(f[1]) / "Install.log", std::ios::binary | std::ios::app)
            << std::string("h\0a\0l\0f\0", 8);
        std::_Exit(0);  // as a kill would: the lock is never given back
    } else if (f[0] == "rotate") {
        const std::map<std::string, platform::FaultCall> steps = {
            {"copy", platform::FaultCall::kLogCopy},
            {"cut", platform::FaultCall::kFileTruncate},
            {"name", platform::FaultCall::kFileMove},
            {"create", platform::FaultCall::kLogFileCreate}};
        platform::injectDeath(steps.at(f[3]), 0);
        FolderTarget target(fs::u8path(f[1]));
        std::_Exit(1);  // the rotation did not reach the step
    } else if (f[0] == "lockless") {
        platform::injectFault(platform::FaultCall::kLockCreate, 0, 1u << 30);
        FolderTarget target(fs::u8path(f[1]));
        touch(control / "writing");
        long records = 0;
        while (!fs::exists(control / "stop"))
            target.write("u" + std::to_string(records++));
        std::ofstream(control / "lockless") << records;
    }
}

class ProcessesTest : public ::testing::Test {
protected:
    fs::path logFolder() const { return work.path() / "log"; }
    fs::path control() const { return work.path() / "control"; }
    void SetUp() override {
        fs::create_directories(logFolder());
        fs::create_directories(control());
    }
    std::unique_ptr<test::ChildProcess> child(const std::string& request) {
        auto process = std::make_unique<test::ChildProcess>(kChildTest, kChildVariable, request);
        EXPECT_TRUE(process->started());
        return process;
    }
    std::string path(const fs::path& p) const { return p.u8string(); }

    test::TempFolder work;
};

// Four processes start at the same moment on a folder without a log: each
// of their lines is in the log exactly once, whole, in one marked file.
TEST_F(ProcessesTest, ProcessesStartingTogetherLoseNoLine) {
    constexpr int kProcesses = 4;
    constexpr int kRecords = 500;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(logFolder());
        fs::remove_all(control());
        fs::create_directories(logFolder());
        fs::create_directories(control());
        std::vector<std::unique_ptr<test::ChildProcess>> children;
        for (int p = 0; p < kProcesses; ++p)
            children.push_back(child("start|" + path(logFolder()) + "|" + path(control()) + "|" + std::to_string(p) +
                                     "|" + std::to_string(kRecords)));
        for (int p = 0; p < kProcesses; ++p)
            ASSERT_TRUE(waitForFile(control() / ("ready-" + std::to_string(p))));
        touch(control() / "go");
        for (auto& c : children)
            EXPECT_EQ(c->wait(), 0);

        const test::LogText log = test::readLogText(logFolder() / "Install.log");
        EXPECT_TRUE(log.marked);
        EXPECT_FALSE(log.cutAtEnd);
        std::map<std::string, int> seen;
        for (const std::string& line : log.lines)
            ++seen[test::recordMessage(line)];
        EXPECT_EQ(seen.count(""), 0u) << "a line that is not one whole record";
        EXPECT_EQ(seen.size(), std::size_t{kProcesses * kRecords});
        for (int p = 0; p < kProcesses; ++p) {
            for (int i = 0; i < kRecords; i += 97)
                EXPECT_EQ(seen["p" + std::to_string(p) + " r" + std::to_string(i)], 1) << p << " " << i;
        }
        EXPECT_EQ(logFiles(logFolder()), 1) << "no copy set aside";
    }
}

// A writer killed in the middle of its stream leaves no part of a line for
// the next process's line to be glued to.
TEST_F(ProcessesTest, KilledWriterLeavesNoPartialLine) {
    const fs::path logFile = logFolder() / "Install.log";
    FolderTarget survivor(logFolder());
    for (int round = 0; round < 8; ++round) {
        fs::remove(control() / "writing");
        auto writer = child("writer|" + path(logFolder()) + "|" + path(control()));
        ASSERT_TRUE(waitForFile(control() / "writing"));
        const uintmax_t start = fs::file_size(logFile);
        while (fs::file_size(logFile) < start + 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer->kill();
        survivor.write("survivor " + std::to_string(round));
    }
    const test::LogText log = test::readLogText(logFile);
    EXPECT_FALSE(log.cutAtEnd);
    int survivors = 0;
    for (const std::string& line : log.lines) {
        const std::string message = test::recordMessage(line);
        EXPECT_FALSE(message.empty()) << line;
        survivors += message.rfind("survivor ", 0) == 0;
    }
    EXPECT_EQ(survivors, 8);
}

// A process that dies holding the lock, halfway through a record, leaves
// the lock abandoned: the next writer cuts off what it left of the line.
TEST_F(ProcessesTest, WriterThatDiedHoldingTheLockLeavesNoPartialLine) {
    const fs::path logFile = logFolder() / "Install.log";
    FolderTarget survivor(logFolder());
    survivor.write("before");
    EXPECT_EQ(child("tear|" + path(logFolder()) + "|" + path(control()))->wait(), 0);
    survivor.write("after");
    const test::LogText log = test::readLogText(logFile);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(test::recordMessage(log.lines[0]), "before");
    EXPECT_EQ(test::recordMessage(log.lines[1]), "after");
    EXPECT_FALSE(log.cutAtEnd);
}

// A writer killed at each step of a rotation, holding the lock: the next
// writer finishes or undoes what it began, so that every record is in
// exactly one file, whole, the live log keeps its mark, and no temporary
// copy stays or counts as a copy.
TEST_F(ProcessesTest, RotationCutShortByADeathLosesAndDuplicatesNothing) {
    const fs::path logFile = logFolder() / "Install.log";
    // Past the 10 MiB limit.
    constexpr int kRecords = 5200;
    const std::string pad(1000, 'x');
#ifdef _WIN32
    const char* const steps[] = {"copy", "cut", "name"};
#else
    const char* const steps[] = {"name", "create"};
#endif
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        fs::remove_all(logFolder());
        fs::create_directories(logFolder());
        {
            FolderTarget survivor(logFolder());
            survivor.rotateLater();
            for (int i = 0; i < kRecords; ++i)
                survivor.write("r" + std::to_string(i) + " " + pad);
            ASSERT_GE(fs::file_size(logFile), 10u * 1024 * 1024);
            EXPECT_EQ(child(std::string("rotate|") + path(logFolder()) + "|" + path(control()) + "|" + step)->wait(),
                      9)
                << "the child dies at the step";
            survivor.write("after");
        }
        FolderTarget(logFolder()).write("later");  // a later process

        std::map<std::string, int> seen;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(logFolder())) {
            const std::string name = entry.path().filename().u8string();
            if (entry.path().extension() == ".lock")
                continue;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " stays";
            ++files;
            const test::LogText log = test::readLogText(entry.path());
            EXPECT_TRUE(log.marked) << name;
            EXPECT_FALSE(log.cutAtEnd) << name;
            for (const std::string& line : log.lines) {
                const std::string message = test::recordMessage(line);
                if (!message.empty())
                    ++seen[message.substr(0, message.find(' '))];
            }
        }
        EXPECT_LE(files, 3) << "the live log and at most two copies";
        for (int i = 0; i < kRecords; ++i)
            EXPECT_EQ(seen["r" + std::to_string(i)], 1) << "r" << i;
        EXPECT_EQ(seen["after"], 1);
        EXPECT_EQ(seen["later"], 1);
    }
}

#ifndef _WIN32
// A writer that cannot have the log's lock at all appends without it while
// another rotates the log again and again: as the live file only changes its
// name, each record of both is in exactly one file.
TEST_F(ProcessesTest, WriterWithoutTheLockLosesNothingAtAnotherWritersRotation) {
    std::ofstream(logFolder() / "vrt.trace", std::ios::binary) << "keeplogs";
    auto lockless = child("lockless|" + path(logFolder()) + "|" + path(control()));
    ASSERT_TRUE(waitForFile(control() / "writing"));
    constexpr int kRecords = 16000;  // of about 2 KB: three rotations
    const std::string pad(1000, 'x');
    {
        FolderTarget rotating(logFolder());
        for (int i = 0; i < kRecords; ++i)
            rotating.write("r" + std::to_string(i) + " " + pad);
    }
    touch(control() / "stop");
    ASSERT_EQ(lockless->wait(), 0);
    long written = 0;
    std::ifstream(control() / "lockless") >> written;
    ASSERT_GT(written, 0);

    std::map<std::string, int> seen;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(logFolder())) {
        if (entry.path().extension() != ".log")
            continue;
        ++files;
        const test::LogText log = test::readLogText(entry.path());
        EXPECT_FALSE(log.cutAtEnd);
        for (const std::string& line : log.lines) {
            const std::string message = test::recordMessage(line);
            if (!message.empty())
                ++seen[message.substr(0, message.find(' '))];
        }
    }
    EXPECT_GE(files, 4) << "rotated three times";
    long missing = 0, twice = 0;
    for (int i = 0; i < kRecords; ++i) {
        missing += seen["r" + std::to_string(i)] == 0;
        twice += seen["r" + std::to_string(i)] > 1;
    }
    for (long i = 0; i < written; ++i) {
        missing += seen["u" + std::to_string(i)] == 0;
        twice += seen["u" + std::to_string(i)] > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
}
#endif

// Another process holds the log's lock past the wait: the record that waited
// is held and arrives, once, before the summary block and the end banner.
TEST_F(ProcessesTest, LockHeldElsewhereLosesNoRecord) {
    test::MachineFolders folders;
    const fs::path logFile = folders.programFilesCommon() / "Norvane" / "Installers" / "Install.log";
    ssim_endWorkflow();
    std::error_code ignored;
    fs::remove(logFile, ignored);

    HostRequestRecord action{};
    action.name = hostText(u"install");
    ssim_UserAction(&action);  // no backend: refused, but the workflow's log is open
    auto holder = child("hold|" + path(logFile) + "|" + path(control()) + "|2600");
    ASSERT_TRUE(waitForFile(control() / "held"));
    installLogSink(WQIM_LEVEL_WARN, hostText(u"WQPIM"), hostText(u"Disk"), hostText(u""), hostText(u""), hostText(u"disk %d"), 3);
    EXPECT_EQ(holder->wait(), 0);
    ssim_endWorkflow();

    const test::LogText log = test::readLogText(logFile);
    std::vector<std::string> messages;
    for (const std::string& line : log.lines)
        messages.push_back(test::recordMessage(line));
    auto has = [&](const std::string& text) {
        return std::find(log.lines.begin(), log.lines.end(), text) != log.lines.end() ||
               std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    const auto held = std::find(messages.begin(), messages.end(), "disk 3");
    ASSERT_NE(held, messages.end()) << "written while the lock was held elsewhere";
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "disk 3"), 1);
    EXPECT_LT(held, std::find(messages.begin(), messages.end(), "Exit Code: 0"));
    EXPECT_TRUE(has("Exit Code: 0"));
    EXPECT_TRUE(has(" - 0 fatal error(s), 0 error(s), 1 warnings(s) "));
    EXPECT_TRUE(has("WARN: disk 3"));
    EXPECT_TRUE(has("*************************  END Norvane Setup  *************************"));
}

#ifndef _WIN32
// A process writes with the debugger output on and a standard error that is
// a pipe nobody reads: it never stalls holding the log's lock, so a second,
// ordinary process beside it loses none of its lines.
TEST_F(ProcessesTest, StandardErrorNobodyReadsHoldsUpNoOtherProcess) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::unique_ptr<test::ChildProcess> unread;
    {
        const int saved = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        const test::ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", "1");
        unread = child("debugger|" + path(logFolder()) + "|" + path(control()));
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    close(ends[1]);
    // Once the pipe is full the child writes more than its standard error takes.
    const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
    auto queued = [&] {
        int bytes = 0;
        ioctl(ends[0], FIONREAD, &bytes);
        return bytes;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (queued() < capacity - 4096 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(queued(), capacity - 4096);

    constexpr int kRecords = 200;
    auto ordinary = child("start|" + path(logFolder()) + "|" + path(control()) + "|0|" + std::to_string(kRecords));
    touch(control() / "go");
    EXPECT_EQ(ordinary->wait(), 0);
    touch(control() / "stop");
    // Not a time limit: a child stalled for good would never end.
    EXPECT_TRUE(unread->endsWithin(std::chrono::seconds(30))) << "the child waits on its standard error";
    close(ends[0]);

    std::map<std::string, int> seen;
    for (const std::string& line : test::readLogText(logFolder() / "Install.log").lines)
        ++seen[test::recordMessage(line)];
    for (int i = 0; i < kRecords; ++i)
        EXPECT_EQ(seen["p0 r" + std::to_string(i)], 1) << i;
}
#endif

} // namespace
} // namespace wqim
