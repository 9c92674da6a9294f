#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif

#include "MachineFolders.h"
#include "logfiles/LogFileNames.h"
#include "logging/LogTargetDefault.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::test::TempFolder;
using wqim::test::u16;

constexpr std::uintmax_t kMiB = 1024 * 1024;

// Points the user's temp folder at a folder of the test's own.
class TempFolderRedirect {
public:
    explicit TempFolderRedirect(const fs::path& folder) {
#ifdef _WIN32
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[1024];
            const DWORD length = GetEnvironmentVariableW(name, value, 1024);
            saved_.push_back(length ? std::wstring(value, length) : std::wstring());
            SetEnvironmentVariableW(name, folder.wstring().c_str());
        }
#else
        const char* value = std::getenv("TMPDIR");
        had_ = value != nullptr;
        if (value)
            saved_ = value;
        setenv("TMPDIR", folder.c_str(), 1);
#endif
    }
    ~TempFolderRedirect() {
#ifdef _WIN32
        SetEnvironmentVariableW(L"TMP", saved_[0].empty() ? nullptr : saved_[0].c_str());
        SetEnvironmentVariableW(L"TEMP", saved_[1].empty() ? nullptr : saved_[1].c_str());
#else
        if (had_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
#endif
    }

private:
#ifdef _WIN32
    std::vector<std::wstring> saved_;
#else
    std::string saved_;
    bool had_ = false;
#endif
};

void touch(const fs::path& path, const std::string& bytes = {}) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A UTF-16 log of the given size: the mark, then zeros (sparse where it can be).
void writeLog(const fs::path& path, std::uintmax_t size) {
    touch(path, "\xFF\xFE");
    fs::resize_file(path, size);
}

// The lines of a UTF-16LE log with its mark.
std::vector<std::u16string> readLines(const fs::path& path) {
    const std::string bytes = readBytes(path);
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool endsWith(const std::u16string& text, const std::u16string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

wqim::platform::SystemTime january(uint16_t day) {
    wqim::platform::SystemTime time;
    time.year = 2024;
    time.month = 1;
    time.day = day;
    time.hour = 14;
    time.minute = 3;
    time.second = 9;
    return time;
}
wqim::platform::SystemTime fifthOfJanuary() { return january(5); }
wqim::platform::SystemTime tenthOfJanuary() { return january(10); }

class PinnedClock {
public:
    explicit PinnedClock(wqim::platform::SystemTime (*now)()) { setStampClock(now); }
    ~PinnedClock() { resetStampClock(); }
};

TEST(LevelSwitchesTest, FirstSwitchInTheTempFolderSetsTheThreshold) {
    const struct {
        std::vector<const char*> files;
        LogLevel threshold;
    } cases[] = {
        {{}, kLevelInfo},
        {{"MIRA.trace", "vrt.debug"}, kLevelTrace},
        {{"MIRA.debug", "vrt.trace"}, kLevelDebug},
        {{"vrt.debug"}, kLevelDebug},
        {{"vrt.trace", "vrt.debug"}, kLevelTrace},
        {{"Install.trace", "vrt.log"}, kLevelInfo},  // only the name every target starts with counts
    };
    for (const auto& c : cases) {
        TempFolder temp;
        std::string listed;
        for (const char* file : c.files) {
            touch(temp.path() / file);
            listed += std::string(file) + " ";
        }
        SCOPED_TRACE(listed);
        TempFolderRedirect redirect(temp.path());
        const LogTargetDefault target;
        EXPECT_EQ(target.threshold, c.threshold);
    }
}

class LogRotationTest : public ::testing::Test {
protected:
    // The target on folder/Rotation.log, opened: open() runs the size check.
    std::unique_ptr<LogTargetDefault> openTarget(LogLevel threshold) {
        auto target = std::make_unique<LogTargetDefault>();
        target->threshold = threshold;
        target->fileName = u"Rotation.log";
        target->filePath = u16(live);
        EXPECT_TRUE(target->open());
        return target;
    }

    void writeRecord(LogTargetDefault& target, const char16_t* text) {
        target.write(kLevelInfo, u"process", nullptr, u"module", u"component", static_cast<const char16_t*>(nullptr),
                     static_cast<const char16_t*>(nullptr), text, nullptr, 0, true);
    }

    PinnedClock clock{fifthOfJanuary};
    TempFolder folder;
    fs::path live = folder.path() / "Rotation.log";
    fs::path copy = folder.path() / "Rotation 2024-1-5 14-03-09.log";
};

TEST_F(LogRotationTest, RotatesAtTheLimitOfTheThreshold) {
    const struct {
        LogLevel threshold;
        std::uintmax_t size;
        bool rotated;
    } cases[] = {
        {kLevelInfo, 10 * kMiB, true},
        {kLevelInfo, 10 * kMiB - 1, false},
        {kLevelInfo, 15 * kMiB, true},
        {kLevelDebug, 15 * kMiB, false},
        {kLevelDebug, 20 * kMiB, true},
        {kLevelTrace, 50 * kMiB - 1, false},
        {kLevelWarn, 10 * kMiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", " << c.size << " bytes");
        writeLog(live, c.size);
        auto target = openTarget(c.threshold);
        EXPECT_EQ(target->headerPending, c.rotated);
        if (c.rotated) {
            EXPECT_EQ(readBytes(live), "\xFF\xFE") << "emptied, with its mark";
            ASSERT_TRUE(fs::exists(copy));
            EXPECT_EQ(fs::file_size(copy), c.size);
        } else {
            EXPECT_EQ(fs::file_size(live), c.size);
            EXPECT_FALSE(fs::exists(copy));
        }
        target.reset();
        fs::remove(copy);
    }
}

TEST_F(LogRotationTest, HeaderPrecedesTheNextRecordAfterARotation) {
    writeLog(live, 10 * kMiB);
    auto target = openTarget(kLevelInfo);
    ASSERT_TRUE(target->headerPending);
    target->storedHeader.entries[u"Disk: "] = u"100%s%n";
    writeRecord(*target, u"first %d");
    writeRecord(*target, u"second");
    EXPECT_FALSE(target->headerPending);

    const std::vector<std::u16string> lines = readLines(live);
    const std::u16string asterisks(78, u'*');
    std::vector<std::u16string> expected;
    expected.push_back(asterisks);
    for (const auto& entry : target->storedHeader.entries)
        expected.push_back(entry.first + entry.second);
    expected.push_back(asterisks);
    expected.push_back(u"first %d");
    expected.push_back(u"second");
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(endsWith(lines[i], expected[i])) << wqim::unicode::utf16ToUtf8(lines[i]);
        EXPECT_NE(lines[i].find(u"module"), std::u16string::npos) << "the record's own context columns";
    }
    EXPECT_TRUE(endsWith(lines[1], u"Bit: " + target->storedHeader.entries[u"Bit: "]));
    EXPECT_TRUE(endsWith(lines[2], u"Disk: 100%s%n"));
}

TEST_F(LogRotationTest, ExtraHeaderReplacesOrMergesIntoTheStoredOne) {
    touch(live, "\xFF\xFE");
    auto target = openTarget(kLevelInfo);
    EnvironmentHeader extra;
    extra.entries[u"Step: "] = u"one";
    target->writeEnvironmentHeader(kLevelInfo, nullptr, nullptr, nullptr, nullptr, &extra, false);
    EXPECT_EQ(target->storedHeader.entries.count(u"Step: "), 0u);
    std::vector<std::u16string> lines = readLines(live);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(endsWith(lines[0], u"Step: one"));

    extra.merge = true;
    const std::size_t storedLines = target->storedHeader.entries.size() + 2;
    target->writeEnvironmentHeader(kLevelInfo, nullptr, nullptr, nullptr, nullptr, &extra, false);
    EXPECT_EQ(target->storedHeader.entries[u"Step: "], u"one");
    lines = readLines(live);
    EXPECT_EQ(lines.size(), 1 + storedLines + 1);
}

TEST_F(LogRotationTest, SizeCheckEveryNineHundredSecondsOfRecordTime) {
    const struct {
        int64_t lastCheck;
        int64_t lastRecord;
        bool checked;
    } cases[] = {
        {1000, 1899, false},
        {1000, 1900, true},
        {2000, 1000, false},  // the clock went back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lastCheck << " -> " << c.lastRecord);
        touch(live, "\xFF\xFE");
        auto target = openTarget(kLevelInfo);
        fs::resize_file(live, 10 * kMiB);
        target->lastCheckTime = c.lastCheck;
        target->lastRecordTime = c.lastRecord;
        writeRecord(*target, u"record");
        EXPECT_EQ(fs::exists(copy), c.checked);
        EXPECT_EQ(target->lastCheckTime, c.checked ? c.lastRecord : c.lastCheck);
        target.reset();
        fs::remove(copy);
        fs::remove(live);
    }
}

TEST_F(LogRotationTest, KeepLogsSwitchInTheLogFolder) {
    const fs::path old = folder.path() / "Rotation 2023-12-29 10-00-00.log";
    const struct {
        const char* name;
        std::string content;
        bool kept;
    } cases[] = {
        {"keeplogs", "keeplogs", true},
        {"keeplogs and a NUL", std::string("keeplogs\0more", 13), true},
        {"line end", "keeplogs\r\n", false},
        {"byte-order mark", "\xEF\xBB\xBFkeeplogs", false},
        {"longer word", "keeplogsX", false},
        {"empty", "", false},
        {"no switch", "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content != "-")
            touch(folder.path() / "vrt.trace", c.content);
        touch(old, "old");
        writeLog(live, 10 * kMiB);
        auto target = openTarget(kLevelInfo);
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_EQ(fs::exists(old), c.kept);
        target.reset();
        fs::remove(copy);
        fs::remove(folder.path() / "vrt.trace");
    }
}

TEST_F(LogRotationTest, CopyOfTheSameSecondIsNotOverwritten) {
    touch(copy, "earlier copy");
    writeLog(live, 10 * kMiB);
    auto target = openTarget(kLevelInfo);
    EXPECT_EQ(readBytes(copy), "earlier copy");
    EXPECT_EQ(fs::file_size(live), 10 * kMiB) << "the live log keeps its content";
    EXPECT_TRUE(target->headerPending);
    writeRecord(*target, u"appended");
    EXPECT_GT(fs::file_size(live), 10 * kMiB);
}

// Reports a line from inside the reopen of a rotation, as a failed deletion
// does through the utility sink when the install log is that sink.
class ReportingTarget : public LogTargetDefault {
public:
    bool openFile(FileHandle& handle) override {
        ++reopens;
        if (report) {
            report = false;
            write(kLevelError, u"process", nullptr, u"MIRAUtils", u"FileUtils",
                  static_cast<const char16_t*>(nullptr), static_cast<const char16_t*>(nullptr),
                  u"Failed to delete file", nullptr, 0, true);
        }
        return LogTargetDefault::openFile(handle);
    }
    bool report = false;
    int reopens = 0;
};

TEST_F(LogRotationTest, LineLoggedDuringARotationStartsNoSecondOne) {
    touch(copy, "earlier copy");  // the copy fails, so the live log stays over the limit
    touch(live, "\xFF\xFE");
    ReportingTarget target;
    target.fileName = u"Rotation.log";
    target.filePath = u16(live);
    ASSERT_TRUE(target.open());
    fs::resize_file(live, 10 * kMiB);
    target.lastCheckTime = 1000;
    target.lastRecordTime = 1900;
    target.report = true;
    target.reopens = 0;
    writeRecord(target, u"record");
    EXPECT_EQ(target.reopens, 1);
    EXPECT_EQ(readBytes(copy), "earlier copy");
    const std::vector<std::u16string> lines = readLines(live);
    const std::size_t headerLines = target.storedHeader.entries.size() + 2;
    ASSERT_GE(lines.size(), headerLines + 1);
    EXPECT_TRUE(endsWith(lines[lines.size() - headerLines - 1], std::u16string(78, u'*')))
        << "the header is not spent while the file is closed";
    EXPECT_TRUE(endsWith(lines.back(), u"record"));
}

#ifndef _WIN32
// A copy cut short by a full disk must not empty the live log.
TEST_F(LogRotationTest, CopyThatCannotBeWrittenKeepsTheLiveLog) {
    writeLog(live, 10 * kMiB);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = kMiB;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto target = openTarget(kLevelInfo);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(fs::file_size(live), 10 * kMiB);
    EXPECT_TRUE(target->headerPending);
}
#endif

TEST_F(LogRotationTest, MissingLiveLogIsNotChecked) {
    touch(live, "\xFF\xFE");
    auto target = openTarget(kLevelInfo);
    target.reset();
    fs::remove(live);
    LogTargetDefault closed;
    closed.filePath = u16(live);
    EXPECT_FALSE(closed.checkLogSize());
    EXPECT_FALSE(closed.headerPending);
    EXPECT_FALSE(fs::exists(live));
}

struct RemovalCase {
    const char* name;
    const char* live;
    wqim::platform::SystemTime (*today)();
    std::set<std::string> files;
    std::set<std::string> remaining;
};

TEST(OldLogRemovalTest, KeepsTheLastThreeOfTodayAndYesterday) {
    const RemovalCase cases[] = {
        {"a week of copies",
         "Install.log",
         fifthOfJanuary,
         {"Install.log", "Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log",
          "Install 2024-1-4 09-00-00.log", "Install 2024-1-4 23-00-00.log", "Install 2023-12-29 10-00-00.log",
          "Install 2023-12-29 11-00-00.log", "Install 2023-12-30 10-00-00.log", "Install 2023-12-31 10-00-00.log",
          "Install 2024-1-1 10-00-00.log", "Install 2024-1-6 10-00-00.log"},
         {"Install.log", "Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log"}},
        {"only the live log", "Install.log", fifthOfJanuary, {"Install.log"}, {"Install.log"}},
        {"other files and case",
         "Install.log",
         fifthOfJanuary,
         {"Install.log", "install 2023-12-1 10-00-00.log", "Installer.dll", "Install-2023-12-1.log",
          "Other 2023-12-1 10-00-00.log", "Install 2023-12-1 10-00-00.txt"},
         {"Install.log", "install 2023-12-1 10-00-00.log", "Installer.dll", "Install-2023-12-1.log",
          "Other 2023-12-1 10-00-00.log"}},
        {"the 10th sorts before the 9th",
         "Install.log",
         tenthOfJanuary,
         {"Install.log", "Install 2024-1-9 08-00-00.log", "Install 2024-1-9 09-00-00.log",
          "Install 2024-1-10 08-00-00.log", "Install 2024-1-10 09-00-00.log"},
         {"Install.log", "Install 2024-1-9 08-00-00.log", "Install 2024-1-9 09-00-00.log"}},
        {"without the live log",
         "Install.log",
         fifthOfJanuary,
         {"Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log", "Install 2024-1-5 11-00-00.log",
          "Install 2024-1-5 12-00-00.log"},
         {"Install 2024-1-5 10-00-00.log", "Install 2024-1-5 11-00-00.log", "Install 2024-1-5 12-00-00.log"}},
        // Without an extension the live log sorts before its copies; it stays all the same.
        {"live log without extension",
         "Install",
         fifthOfJanuary,
         {"Install", "Install 2024-1-5 09-00-00", "Install 2024-1-5 10-00-00", "Install 2024-1-5 11-00-00"},
         {"Install", "Install 2024-1-5 10-00-00", "Install 2024-1-5 11-00-00"}},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        PinnedClock clock(c.today);
        TempFolder folder;
        for (const std::string& file : c.files)
            touch(folder.path() / file, "x");
        LogTargetDefault target;
        target.filePath = u16(folder.path() / c.live);
        target.removeOldLogs();
        EXPECT_EQ(entries(folder.path()), c.remaining);
    }
}

} // namespace
} // namespace mira
