#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>

#include "FileTargetSeam.h"
#include "Files.h"
#include "LockHolder.h"
#include "MachineFolders.h"
#include "PinnedClocks.h"
#include "ScopedEnvironment.h"
#include "installlog/InstallLogFolder.h"
#include "logfiles/DebuggerOutputTarget.h"
#include "logfiles/FileTarget.h"
#include "logging/LoggerRegistry.h"
#include "platform/FaultInjection.h"
#include "platform/Files.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::test::fileBytes;
using wqim::test::u16;
using wqim::test::utf16Lines;
using wqim::test::writeBytes;

std::string text(const std::u16string& value) { return wqim::unicode::utf16ToUtf8(value); }

// The UTF-16LE bytes of ASCII text.
std::string le(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

const std::string kMark = "\xFF\xFE";
const RecordColumns kColumns{u"812", u"WQSetup", u"WQSetup", u""};

// A record whose message is taken literally.
void literal(FileTarget& target, LogLevel level, const char16_t* process, const char16_t* message) {
    target.write(LogRecord(level, {process}, RecordText<char16_t>{u"", u"", message, nullptr}));
}

// The text after the thread column of each line, on the pinned thread 96.
std::vector<std::string> messages(const fs::path& path) {
    std::vector<std::string> out;
    for (const std::string& line : utf16Lines(path)) {
        const std::size_t at = line.find(" | 96 | ");
        out.push_back(at == std::string::npos ? "<bad line> " + line : line.substr(at + 8));
    }
    return out;
}

// A log file of a name no other test uses, so that its lock is ours alone.
class TargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        name = wqim::test::uniqueLogName(u"wqim-target");
        path = folder.path() / fs::path(name);
    }

    void pointAtFile(FileTarget& target) { target.useFile(u16(path)); }
    void info(LogTarget& target, const char16_t* message) {
        target.write(LogRecord(kLevelInfo, kColumns, RecordText<char16_t>{u"", u"", message, nullptr}));
    }
    // A record written without the lock, as the target writes the lines of
    // its environment header inside a record that holds it.
    void unlockedInfo(FileTarget& target, const char16_t* message) {
        EnvironmentHeader line;
        line.topLine = message;
        target.writeEnvironmentHeader(kLevelInfo, kColumns, &line, false);
    }

    wqim::test::PinnedLineClock clock;
    wqim::test::TempFolder folder;
    std::u16string name;
    fs::path path;
};

TEST_F(TargetTest, NewFileStartsWithTheMarkAndLaterOpensAppend) {
    {
        FileTarget target;
        pointAtFile(target);
        ASSERT_TRUE(target.open());
        EXPECT_EQ(fileBytes(path), kMark);
        info(target, u"ready");
        target.close();
    }
    EXPECT_EQ(fileBytes(path),
              kMark + le("03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | ready\r\n"))
;

    FileTarget again;
    pointAtFile(again);
    ASSERT_TRUE(again.open());
    info(again, u"again");
    again.close();
    EXPECT_EQ(messages(path), (std::vector<std::string>{"ready", "again"}));
    EXPECT_EQ(fileBytes(path).rfind(kMark), 0u) << "no second mark";
}

TEST_F(TargetTest, FileWithoutMarkIsSetAside) {
    const wqim::test::PinnedStampClock stamps(wqim::test::systemTime(2024, 1, 5, 14, 3, 9));
    const fs::path aside = folder.path() / (path.stem().string() + " 2024-1-5 14-03-09.log");

    const struct {
        const char* what;
        std::string content;
    } cases[] = {{"UTF-8 text", "\xEF\xBB\xBFold line\r\n"}, {"one byte", "x"}};
    for (const auto& c : cases) {
        writeBytes(path, c.content);
        FileTarget target;
        pointAtFile(target);
        ASSERT_TRUE(target.open()) << c.what;
        info(target, u"fresh");
        target.close();
        EXPECT_EQ(fileBytes(aside), c.content) << c.what;
        EXPECT_EQ(messages(path), std::vector<std::string>{"fresh"}) << c.what;
        fs::remove(aside);
        fs::remove(path);
    }

    // An empty file is one whose creator has not written the mark yet: it
    // gets the mark and stays.
    writeBytes(path, "");
    {
        FileTarget target;
        pointAtFile(target);
        ASSERT_TRUE(target.open());
        info(target, u"first");
        target.close();
    }
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(fileBytes(path).rfind(kMark), 0u);
    EXPECT_EQ(messages(path), std::vector<std::string>{"first"});
    fs::remove(path);

    // A big-endian mark counts as a mark: the file stays.
    writeBytes(path, "\xFE\xFF");
    {
        FileTarget target;
        pointAtFile(target);
        ASSERT_TRUE(target.open());
        target.close();
    }
    EXPECT_EQ(fileBytes(path), "\xFE\xFF");
    EXPECT_FALSE(fs::exists(aside));
}

// A file in another form that cannot be set aside is never written to: the
// target goes without a file, as when it cannot open one.
TEST_F(TargetTest, FileWithoutMarkThatCannotBeSetAsideIsLeftAlone) {
    const wqim::test::PinnedStampClock stamps(wqim::test::systemTime(2024, 1, 5, 14, 3, 9));
    const fs::path aside = folder.path() / (path.stem().string() + " 2024-1-5 14-03-09.log");
    const struct {
        const char* what;
        bool (*prepare)(const fs::path& folder, const fs::path& aside);
        void (*undo)(const fs::path& folder);
    } cases[] = {
        {"the rename refused", [](const fs::path&, const fs::path&) {
             wqim::platform::injectFault(wqim::platform::FaultCall::kFileMove, 0, 100);
             return true;
         },
         [](const fs::path&) { wqim::platform::clearFaults(); }},
#ifndef _WIN32
        {"a read-only folder", [](const fs::path& folder, const fs::path&) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             return geteuid() != 0;  // root renames there all the same
         },
         [](const fs::path& folder) { fs::permissions(folder, fs::perms::owner_all); }},
#endif
    };
    for (const auto& c : cases) {
        writeBytes(path, "plain");
        if (!c.prepare(folder.path(), aside)) {
            c.undo(folder.path());
            continue;
        }
        FileTarget fileTarget;
        pointAtFile(fileTarget);
        EXPECT_FALSE(fileTarget.open()) << c.what;
        info(fileTarget, u"not here");
        c.undo(folder.path());
        EXPECT_EQ(fileBytes(path), "plain") << c.what;
        std::error_code ignored;
        fs::remove(aside, ignored);
    }
}

TEST_F(TargetTest, ThresholdDecidesWhatIsWritten) {
    const struct {
        LogLevel threshold;
        LogLevel level;
        bool written;
    } cases[] = {{kLevelInfo, kLevelDebug, false}, {kLevelTrace, kLevelDebug, true},
                 {kLevelInfo, kLevelInfo, true},   {kLevelInfo, kLevelNone, true}};
    for (const auto& c : cases) {
        fs::remove(path);
        FileTarget target;
        pointAtFile(target);
        FileTargetSeam::setThreshold(target, c.threshold);
        ASSERT_TRUE(target.open());
        literal(target, c.level, u"1", u"m");
        target.close();
        EXPECT_EQ(fileBytes(path).size() > 2, c.written) << c.threshold << " " << c.level;
    }
}

TEST_F(TargetTest, MessagesAreFormattedOrTakenLiterally) {
    FileTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    auto wide = [&](const char16_t* format, ...) {
        va_list args;
        va_start(args, format);
        target.write(LogRecord(kLevelInfo, {u"1"}, RecordText<char16_t>{nullptr, nullptr, format, &args}));
        va_end(args);
    };
    auto narrow = [&](const char* tag1, const char* tag2, const char* format, ...) {
        va_list args;
        va_start(args, format);
        target.write(LogRecord(kLevelInfo, {u"1"}, RecordText<char>{tag1, tag2, format, &args}));
        va_end(args);
    };
    wide(u"disk %d of %s", 3, u"5");
    narrow("t\xC3\xA9", nullptr, "%s|%d", "n\xC3\xA4rrow", 7);
    literal(target, kLevelInfo, u"1", u"100% %s");
    literal(target, kLevelInfo, u"1", nullptr);
    target.write(LogRecord(kLevelInfo, {u"1"}, RecordText<char>{"", "", nullptr, nullptr}));
    info(target, u"first\r\nsecond");
    wide(u"%s", std::u16string(5000, u'x').c_str());
    target.close();

    const auto lines = utf16Lines(path);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].substr(24), "[INFO] | 1 |  |  |  |  |  | 96 | disk 3 of 5");
    EXPECT_EQ(lines[1].substr(24), "[INFO] | 1 |  |  |  | t\xC3\xA9 |  | 96 | n\xC3\xA4rrow|7");
    EXPECT_EQ(lines[2].substr(24), "[INFO] | 1 |  |  |  |  |  | 96 | 100% %s");
    EXPECT_EQ(lines[3].substr(24), "[INFO] | 1 |  |  |  |  |  | 96 | ") << "a null format is an empty message";
    EXPECT_EQ(lines[4].substr(24), "[INFO] | 1 |  |  |  |  |  | 96 | ");
    EXPECT_EQ(lines[5].substr(24), "[INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | first");
    EXPECT_EQ(lines[6], "second") << "line breaks in a message are written as they come";
    EXPECT_EQ(lines[7].size(), lines[0].find(" | 96 | ") + 8 + 4094) << "a message is cut at 4094 characters";
}

TEST_F(TargetTest, SizeCheckRunsAfterFifteenMinutesOfRecordTime) {
    FileTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    const struct {
        int64_t sinceCheck;
        bool checked;
    } cases[] = {{899, false}, {900, true}, {-5, false}};
    for (const auto& c : cases) {
        FileTargetSeam::setCheckTimes(target, 1000, 1000 + c.sinceCheck);
        info(target, u"x");
        EXPECT_EQ(target.lastCheckTime(), c.checked ? 1000 + c.sinceCheck : 1000) << c.sinceCheck;
        EXPECT_EQ(target.lastRecordTime(), static_cast<int64_t>(wqim::test::PinnedLineClock::nowMs() / 1000));
    }
    FileTargetSeam::setCheckTimes(target, 0, 5000);
    unlockedInfo(target, u"unlocked");
    EXPECT_EQ(target.lastCheckTime(), 0) << "only a locked record checks";
}

std::vector<std::u16string> debuggerOutput;
void catchOutput(const char16_t* text) { debuggerOutput.push_back(text); }

// A record that times out is held; later ones only try the lock, so the
// host is not stalled again, and are held too, until one obtains it, writes
// them before its own and waiting resumes. The debugger sink beside the
// file waits with it, once, and keeps none: its lines go out at once, and
// none of them into the file.
TEST_F(TargetTest, LockTimeOutHoldsRecordsUntilTheLockIsHad) {
    DebuggerOutputTarget::setOutput(&catchOutput);
    debuggerOutput.clear();
    FileTarget target;
    DebuggerOutputTarget debuggerTarget;
    ASSERT_TRUE(debuggerTarget.open());
    target.mirrorTo(&debuggerTarget);
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    EXPECT_TRUE(target.lockUsable());
    {
        wqim::test::LockHolder holder(u16(path));
        auto start = std::chrono::steady_clock::now();
        info(target, u"timed out");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
        EXPECT_FALSE(target.lockUsable());
        start = std::chrono::steady_clock::now();
        info(target, u"tried");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
            << "after a time-out a record does not wait again";
    }
    info(target, u"written");
    EXPECT_TRUE(target.lockUsable());
    info(target, u"written too");
    target.close();
    EXPECT_EQ(messages(path), (std::vector<std::string>{"timed out", "tried", "written", "written too"}));
    ASSERT_EQ(debuggerOutput.size(), 8u);
    EXPECT_THAT(text(debuggerOutput[0]), testing::EndsWith("| timed out"));
    EXPECT_THAT(text(debuggerOutput[2]), testing::EndsWith("| tried"));
    EXPECT_THAT(text(debuggerOutput[4]), testing::EndsWith("| written"));
    DebuggerOutputTarget::setOutput(nullptr);
}

// Says its notices where a test sees them.
class TellingTarget : public FileTarget {
public:
    TellingTarget() {
        notices().setOutput([this](const std::u16string& notice) { told.push_back(text(notice)); });
    }
    std::vector<std::string> told;
};

const std::string kDroppedNotice = " dropped while the log's lock was held elsewhere";

// Threads of the host log on while the lock is held past the wait: each
// record arrives once, each thread's in its order, before what follows.
TEST_F(TargetTest, RecordsOfThreadsWhileTheLockIsHeldArriveInOrderOnce) {
    constexpr int kThreads = 3;
    constexpr int kRecords = 200;
    FileTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    {
        wqim::test::LockHolder holder(u16(path));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int r = 0; r < kRecords; ++r)
                    info(target, u16("t" + std::to_string(t) + " r" + std::to_string(r)).c_str());
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    info(target, u"after");
    target.close();

    const std::vector<std::string> lines = messages(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecords + 1));
    EXPECT_EQ(lines.back(), "after");
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const int t = lines[i][1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << lines[i];
        EXPECT_EQ(lines[i], "t" + std::to_string(t) + " r" + std::to_string(next[t]++)) << "line " << i;
    }
}

// What is held is bounded: the earliest records are kept up to the bound,
// the rest only counted, and the count is told with the next record that
// gets the lock, before it, in the log and on the debugger output; each
// time the lock is held past the wait, even with the same count.
TEST_F(TargetTest, RecordsBeyondTheBoundAreDroppedAndCounted) {
    constexpr int kLarge = 150;
    const std::u16string filler(4000, u'x');
    TellingTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        target.close();
        fs::remove(path);
        ASSERT_TRUE(target.open());
        {
            wqim::test::LockHolder holder(u16(path));
            info(target, u"timed out");
            for (int i = 0; i < kLarge; ++i)
                info(target, (u16("large " + std::to_string(100 + i) + " ") + filler).c_str());
        }
        info(target, u"after");

        const std::vector<std::string> lines = utf16Lines(path);
        const std::vector<std::string> got = messages(path);
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(got.front(), "timed out");
        EXPECT_EQ(got.back(), "after");
        // Line bytes: UTF-16 of ASCII, and the line end.
        const std::size_t first = 2 * lines.front().size() + 4;
        const std::size_t large = 2 * lines[1].size() + 4;
        const int kept = static_cast<int>((HeldRecords::kLimitBytes - first) / large);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kept + 3));
        for (int i = 0; i < kept; ++i)
            EXPECT_EQ(got[1 + i].substr(0, 10), "large " + std::to_string(100 + i) + " ") << i;
        const std::string notice = std::to_string(kLarge - kept) + " records were" + kDroppedNotice;
        EXPECT_THAT(lines[kept + 1], testing::HasSubstr(" | [WARN] | "));
        EXPECT_EQ(got[kept + 1], notice);
        ASSERT_EQ(target.told.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(target.told.back(), notice);
    }
    target.close();
}

// A target closed with held lines waits once more for the lock: they are
// written when it is had, else dropped, counted and told.
TEST_F(TargetTest, CloseWritesHeldLinesOrTellsTheirLoss) {
    const struct {
        const char* what;
        bool lockFreeAtClose;
        std::vector<std::string> logged;
        std::vector<std::string> told;
    } cases[] = {
        {"the lock is free again", true, {"timed out", "tried"}, {}},
        {"the lock is held still", false, {}, {"2 records were" + kDroppedNotice}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        TellingTarget target;
        pointAtFile(target);
        ASSERT_TRUE(target.open());
        wqim::test::LockHolder holder(u16(path));
        info(target, u"timed out");
        info(target, u"tried");
        if (c.lockFreeAtClose)
            holder.letGo();
        target.close();
        EXPECT_EQ(messages(path), c.logged);
        EXPECT_EQ(target.told, c.told);
    }
}

// Records a close had to drop are told at once on the debugger output,
// and in the log by the next writer that gets the lock: how many, since
// when, of which process. Each note is told once.
TEST_F(TargetTest, RecordsDroppedAtACloseAreToldByTheNextWriter) {
    {
        TellingTarget closing;
        pointAtFile(closing);
        ASSERT_TRUE(closing.open());
        wqim::test::LockHolder holder(u16(path));
        for (const char16_t* message : {u"one", u"two", u"three"})
            info(closing, message);
        closing.close();
        EXPECT_EQ(closing.told, std::vector<std::string>{"3 records were" + kDroppedNotice});
    }
    const std::string pid = std::to_string(wqim::platform::currentProcessId());
    for (const char16_t* message : {u"next", u"later"}) {
        FileTarget next;
        pointAtFile(next);
        ASSERT_TRUE(next.open());
        info(next, message);
        next.close();
    }
    const std::vector<std::string> lines = utf16Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], testing::HasSubstr(" | [WARN] | "));
    EXPECT_EQ(messages(path), (std::vector<std::string>{
                                  "3 records of process " + pid + ", held since 03/07/24 09:05:33:042, were dropped "
                                  "at its close while the log's lock was held elsewhere",
                                  "next", "later"}));
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".dropped-"), std::string::npos) << "the note is gone";
}

// Files of a note's name that are not notes, planted by anyone who may
// write the folder, are neither told nor removed.
TEST_F(TargetTest, FilesNamedAsNotesThatAreNoNotesAreLeftAlone) {
    const char* const planted[] = {
        "WQIM dropped 9999999999999999999 0 1\n",  // beyond any count
        "WQIM dropped 0 0 1\n",
        "WQIM dropped 3 0 99999999999\n",          // beyond any process id
        "WQIM dropped 3 0\n",
        "not a note\n",
    };
    int n = 0;
    for (const char* text : planted)
        writeBytes(fs::path(path).concat(".dropped-" + std::to_string(n++)), text);
    FileTarget next;
    pointAtFile(next);
    ASSERT_TRUE(next.open());
    info(next, u"next");
    next.close();
    EXPECT_EQ(messages(path), std::vector<std::string>{"next"});
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(fs::exists(fs::path(path).concat(".dropped-" + std::to_string(i)))) << planted[i];
}

// What keeps a target from its lock: something planted where the lock
// lives, or a platform call that fails. plant is false where this user
// cannot plant it.
struct LockRefusal {
    const char* what;
    bool (*plant)(const fs::path& lockFile, const std::u16string& name);
};

#ifdef _WIN32
HANDLE squatter = nullptr;
#endif

bool failLockCreation(const fs::path&, const std::u16string&) {
    wqim::platform::injectFault(wqim::platform::FaultCall::kLockCreate, 0, 1000);
    return true;
}

const LockRefusal kLockRefusals[] = {
    {"a failing platform call", failLockCreation},
#ifdef _WIN32
    {"an object of another kind under the lock's name", [](const fs::path&, const std::u16string& name) {
         squatter = CreateEventW(nullptr, TRUE, FALSE, reinterpret_cast<const wchar_t*>(name.c_str()));
         return squatter != nullptr;
     }},
#else
    {"a folder", [](const fs::path& lockFile, const std::u16string&) { return fs::create_directory(lockFile); }},
    {"a link", [](const fs::path& lockFile, const std::u16string&) {
         writeBytes(fs::path(lockFile).concat(".real"), "");
         fs::create_symlink(fs::path(lockFile).concat(".real"), lockFile);
         return true;
     }},
    {"a pipe", [](const fs::path& lockFile, const std::u16string&) { return mkfifo(lockFile.c_str(), 0600) == 0; }},
    {"a lock file the library refuses", [](const fs::path& lockFile, const std::u16string&) {
         writeBytes(lockFile, std::string(10, '\0'));
         return chmod(lockFile.c_str(), 0600) == 0;
     }},
#endif
};

void liftLockRefusal(const fs::path& lockFile) {
    wqim::platform::clearFaults();
#ifdef _WIN32
    if (squatter)
        CloseHandle(squatter);
    squatter = nullptr;
#endif
    std::error_code ignored;
    fs::remove_all(lockFile, ignored);
    fs::remove_all(fs::path(lockFile).concat(".real"), ignored);
}

// The log files of a folder, without the log's lock file (Linux).
long logFiles(const fs::path& folder) {
    long count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().extension() != ".lock";
    return count;
}

// A lock that cannot be had never silences the log: every record is still
// written, each in one append; the refusal is said once per target, in its
// log and on the debugger output; nor does it stop the rotation: past its
// limit the live log takes its copy's name all the same.
TEST_F(TargetTest, LockThatCannotBeHadNeverSilencesTheLog) {
    constexpr std::uintmax_t kLimit = 10 * 1024 * 1024;
    const std::string kNotice = "records are written without it, and the log rotates without it";
#ifndef _WIN32
    const wqim::test::ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", "1");
#endif
    DebuggerOutputTarget::setOutput(&catchOutput);
    for (const LockRefusal& refusal : kLockRefusals) {
        SCOPED_TRACE(refusal.what);
        SetUp();  // a log of its own
        const fs::path lockFile = fs::path(path).concat(".lock");
        if (!refusal.plant(lockFile, name)) {
            liftLockRefusal(lockFile);
            continue;
        }
        debuggerOutput.clear();
#ifndef _WIN32
        testing::internal::CaptureStderr();
#endif
        FileTarget fileTarget;
        DebuggerOutputTarget debuggerTarget;
        ASSERT_TRUE(debuggerTarget.open());
        fileTarget.mirrorTo(&debuggerTarget);
        pointAtFile(fileTarget);
        EXPECT_TRUE(fileTarget.open());
        info(fileTarget, u"one");
        info(fileTarget, u"two");
        const std::vector<std::string> lines = utf16Lines(path);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_THAT(lines[0], testing::HasSubstr(" | [WARN] | 812 | "));
        EXPECT_THAT(lines[0], testing::HasSubstr(kNotice));
        EXPECT_EQ(messages(path), (std::vector<std::string>{messages(path)[0], "one", "two"}));
        ASSERT_EQ(debuggerOutput.size(), 6u) << "the notice, then the records, as the log has them";
        EXPECT_THAT(text(debuggerOutput[0]), testing::HasSubstr(kNotice));
        EXPECT_THAT(text(debuggerOutput[4]), testing::EndsWith(" | two"));
#ifndef _WIN32
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_THAT(told, testing::StartsWith("WQIM: "));
        EXPECT_EQ(told.find(kNotice), told.rfind(kNotice)) << "said once: " << told;
#endif

        // Over its limit and due for a check, the log rotates without a lock...
        const long planted = fs::exists(fs::path(lockFile).concat(".real")) ? 1 : 0;
        fs::resize_file(path, kLimit);
        FileTargetSeam::setCheckTimes(fileTarget, fileTarget.lastRecordTime() - FileTarget::kSizeCheckInterval,
                                      fileTarget.lastRecordTime());
        info(fileTarget, u"three");
        EXPECT_EQ(logFiles(folder.path()), 2 + planted);
        EXPECT_LT(fs::file_size(path), kLimit);
        EXPECT_EQ(messages(path).back(), "three");
        // ...and goes on with one once there is one.
        liftLockRefusal(lockFile);
        FileTargetSeam::setCheckTimes(fileTarget, fileTarget.lastRecordTime() - FileTarget::kSizeCheckInterval,
                                      fileTarget.lastRecordTime());
        info(fileTarget, u"four");
        EXPECT_EQ(logFiles(folder.path()), 2);
        EXPECT_EQ(messages(path).back(), "four");
        fileTarget.close();
        for (const auto& entry : fs::directory_iterator(folder.path()))
            fs::remove_all(entry.path());
        liftLockRefusal(lockFile);
    }
    DebuggerOutputTarget::setOutput(nullptr);
}

// Processes that start together may all find no file: finding it, creating
// it and writing its mark happen under the file's lock.
TEST_F(TargetTest, CreatingTheFileWaitsForItsLock) {
    wqim::test::LockHolder holder(u16(path));
    FileTarget target;
    pointAtFile(target);
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        FileHandle handle = nullptr;
        opened = target.openFile(handle);
        wqim::platform::closeFile(handle);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(path)) << "created while another process holds the lock";
    holder.letGo();
    opener.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(fileBytes(path), kMark);
}

// The live log is checked once it has reached the size limit, as the size
// each append reports shows it, not only every fifteen minutes: whoever
// wrote the bytes, this target or another process.
TEST_F(TargetTest, ReachingTheSizeLimitStartsASizeCheck) {
    FileTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    const int64_t now = static_cast<int64_t>(wqim::test::PinnedLineClock::nowMs() / 1000);
    FileTargetSeam::setCheckTimes(target, now - 10, now);
    info(target, u"first");
    EXPECT_EQ(target.lastCheckTime(), now - 10) << "nothing due yet";
    EXPECT_EQ(target.knownSize(), static_cast<int64_t>(fs::file_size(path)));
    FileTargetSeam::setKnownSize(target, target.sizeLimit());
    info(target, u"second");
    EXPECT_EQ(target.lastCheckTime(), now);
    EXPECT_LT(target.knownSize(), target.sizeLimit());

    // Another writer's bytes, counted beside the lock as every writer of
    // the log counts them: the next record of this target learns of them,
    // and the one after it checks.
    FileTargetSeam::setCheckTimes(target, now - 10, now);
    {
        LogFileLock other;
        ASSERT_TRUE(other.create(u16(path)));
        ASSERT_TRUE(other.wait());
        fs::resize_file(path, static_cast<uintmax_t>(target.sizeLimit()));
        wqim::platform::keepLogSize(other.handle(), target.sizeLimit());
        other.release();
    }
    info(target, u"third");
    EXPECT_EQ(target.lastCheckTime(), now - 10);
    EXPECT_GT(target.knownSize(), target.sizeLimit());
    info(target, u"fourth");
    EXPECT_EQ(target.lastCheckTime(), now);
    target.close();
}

#ifndef _WIN32
// A record that the disk cannot take whole leaves no part of itself: the
// next record starts a line of its own.
TEST_F(TargetTest, RecordThatDoesNotFitLeavesNoPartOfItself) {
    FileTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    info(target, u"before");
    const uintmax_t before = fs::file_size(path);
    // Room for the line of the next record but not for its line end.
    const std::string line = le("03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | cut");
    {
        const wqim::test::FileSizeLimit full(before + line.size());
        ASSERT_TRUE(full.applied());
        info(target, u"cut");
    }
    info(target, u"after");
    target.close();
    EXPECT_EQ(messages(path), (std::vector<std::string>{"before", "after"}));
}
#endif

// The debugger sink owns no file: alone, it sends each line at once, and
// makes nothing.
TEST_F(TargetTest, DebuggerSinkWithoutAFileSendsItsLinesAtOnce) {
    DebuggerOutputTarget::setOutput(&catchOutput);
    debuggerOutput.clear();
    DebuggerOutputTarget target;
    LoggerRegistry registry;
    target.setName(u"WQSetup");
    ASSERT_TRUE(registry.addTarget(&target)) << "there is no file to refuse it";
    info(target, u"ready");
    target.write(LogRecord(kLevelInfo, kColumns, RecordText<char>{"", "", "n\xC3\xA4rrow", nullptr}));
    target.write(LogRecord(kLevelDebug, kColumns, RecordText<char16_t>{u"", u"", u"below", nullptr}));
    registry.removeTarget(&target);
    DebuggerOutputTarget::setOutput(nullptr);

    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 0);
    ASSERT_EQ(debuggerOutput.size(), 4u);
    EXPECT_EQ(text(debuggerOutput[0]), "03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | ready");
    EXPECT_EQ(debuggerOutput[1], u"\n");
    EXPECT_EQ(text(debuggerOutput[2]), "03/07/24 09:05:33:042 | [INFO] | 812 | WQSetup | WQSetup |  |  |  | 96 | n\xC3\xA4rrow")
        << "a narrow record's text reaches the debugger output converted";
    EXPECT_EQ(debuggerOutput[3], u"\n");
}

TEST_F(TargetTest, TargetWhoseFileCannotBeMadeIsNotRegistered) {
    FileTarget target;
    LoggerRegistry registry;
    target.useFile(u16(folder.path() / "missing" / fs::path(name)));
    EXPECT_FALSE(registry.addTarget(&target));
    EXPECT_FALSE(target.opened());
    EXPECT_EQ(target.registrations(), 0);
}

TEST_F(TargetTest, EmptyPathMeansTheTempFolder) {
    FileTarget target;
    target.useFile(name);
    ASSERT_TRUE(target.useTempFolder());
    std::u16string expected;
    ASSERT_TRUE(wqim::platform::tempFolderPath(expected));
    ASSERT_TRUE(wqim::platform::pathAppend(expected, name));
    EXPECT_EQ(target.filePath(), expected);

    FileTarget opened;
    opened.useFile(name);
    ASSERT_TRUE(opened.open());
    EXPECT_EQ(opened.filePath(), expected);
    opened.close();
    fs::remove(fs::path(expected));
}

TEST_F(TargetTest, CloseReleasesAndOpenReopens) {
    FileTarget target;
    pointAtFile(target);
    ASSERT_TRUE(target.open());
    EXPECT_TRUE(target.close());
    EXPECT_FALSE(target.opened());
    EXPECT_FALSE(target.hasFile());
    EXPECT_FALSE(target.hasLock());
    ASSERT_TRUE(target.open());
    info(target, u"after reopen");
    target.close();
    EXPECT_EQ(messages(path), std::vector<std::string>{"after reopen"});
}

TEST_F(TargetTest, TruncateCutsTheFileBackToItsMark) {
    writeBytes(path, kMark + le("old\r\n"));
    FileTarget target;
    pointAtFile(target);
    EXPECT_TRUE(target.truncateLogFile());
    EXPECT_EQ(fileBytes(path), kMark);
    fs::remove(path);
    EXPECT_FALSE(target.truncateLogFile()) << "a missing file is not cut";
    EXPECT_FALSE(fs::exists(path));
}

// Links, where the platform lets a test make them.
bool makeLink(const fs::path& target, const fs::path& link, bool folder) {
    std::error_code error;
    if (folder)
        fs::create_directory_symlink(target, link, error);
    else
        fs::create_symlink(target, link, error);
    return !error && FileTarget::reparseState(u16(link)) == kFileIsReparsePoint;
}

TEST_F(TargetTest, ReparsePointsOnTheWay) {
    const fs::path real = folder.path() / "real";
    fs::create_directories(real);
    const fs::path linkedFolder = folder.path() / "linked";
    const fs::path elsewhere = real / "elsewhere.log";
    writeBytes(elsewhere, "keep");
    if (!makeLink(real, linkedFolder, true) || !makeLink(elsewhere, path, false))
        GTEST_SKIP() << "no links here";

    EXPECT_EQ(FileTarget::reparseState(u16(linkedFolder / "Install.log")), kFolderIsReparsePoint);
    EXPECT_EQ(FileTarget::reparseState(u16(real / "Install.log")), kNoReparsePoint);

    // Nor is its lock file made there, nor one found there (as root,
    // another user's) taken for a squat and removed.
    writeBytes(real / "Install.log.lock", "not a lock");
#ifndef _WIN32
    if (geteuid() == 0)
        ASSERT_EQ(lchown((real / "Install.log.lock").c_str(), wqim::test::kOtherUser, wqim::test::kOtherUser), 0);
#endif
    FileTarget inLinkedFolder;
    EXPECT_FALSE(wqim::setInstallLogFolder(inLinkedFolder, u16(linkedFolder).c_str()));
    info(inLinkedFolder, u"nowhere");
    inLinkedFolder.close();
    EXPECT_FALSE(fs::exists(real / "Install.log"));
    EXPECT_EQ(fileBytes(real / "Install.log.lock"), "not a lock");
    fs::remove(real / "Install.log.lock");
    FileTarget again;
    EXPECT_FALSE(wqim::setInstallLogFolder(again, u16(linkedFolder).c_str()));
    info(again, u"nowhere");
    again.close();
    EXPECT_FALSE(fs::exists(real / "Install.log.lock"));

    // A link in place of the log file is replaced, never written through.
    FileTarget atLink;
    pointAtFile(atLink);
    ASSERT_TRUE(atLink.open());
    info(atLink, u"mine");
    atLink.close();
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(messages(path), std::vector<std::string>{"mine"});
    EXPECT_EQ(fileBytes(elsewhere), "keep");
}

#ifndef _WIN32
// The folders the environment names are taken with their links, as an
// administrator laid them out; in the folders the library makes and at its
// own files links stay refused, and a refusal is told.
TEST_F(TargetTest, LinksOfTheFoldersTheSystemGivesAreItsLayout) {
    using wqim::test::ScopedEnvironment;
    const fs::path real = folder.path() / "real";
    fs::create_directories(real / "common");
    fs::create_directory_symlink(real, folder.path() / "linked");
    const fs::path common = folder.path() / "linked" / "common";
    const ScopedEnvironment given("WQIM_PROGRAM_FILES_COMMON", common);
    const fs::path installers = common / "Norvane" / "Installers";
    fs::create_directories(installers);
    FileTarget target;
    EXPECT_TRUE(wqim::setInstallLogFolder(target, u16(installers).c_str()));
    EXPECT_TRUE(fs::exists(real / "common" / "Norvane" / "Installers" / "Install.log"));

    const ScopedEnvironment tmpdir("TMPDIR", folder.path() / "linked");
    FileTarget inTemp;
    EXPECT_TRUE(wqim::setInstallLogFolder(inTemp, nullptr));
    EXPECT_TRUE(fs::exists(real / "SkylineSuite" / "NSS" / "Install.log"));

    fs::remove_all(real / "common" / "Norvane");
    fs::create_directories(real / "elsewhere" / "Installers");
    fs::create_directory_symlink(real / "elsewhere", common / "Norvane");
    const ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", "1");
    testing::internal::CaptureStderr();
    FileTarget refused;
    EXPECT_FALSE(wqim::setInstallLogFolder(refused, u16(installers).c_str()));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("WQIM: refusing the log file " + (installers / "Install.log").string() +
                                   ": a folder on its way is a link\n"));
    EXPECT_FALSE(fs::exists(real / "elsewhere" / "Installers" / "Install.log"));
}
#endif

} // namespace
} // namespace mira
