#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FileTargetSeam.h"
#include "Files.h"
#include "MachineFolders.h"
#include "PinnedClocks.h"
#include "PrivateTmp.h"
#include "ScopedEnvironment.h"
#include "logfiles/FileTarget.h"
#include "platform/FaultInjection.h"
#include "platform/LogLock.h"
#include "platform/Unicode.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::test::fileBytes;
using wqim::test::TempFolder;
using wqim::test::TempFolderRedirect;
using wqim::test::u16;
using wqim::test::utf16Lines;
using wqim::test::writeBytes;

// Has the type that fs::file_size() returns, so sizes are compared without a change of sign or
// width.
constexpr std::uintmax_t kMiB = 1024 * 1024;

// A UTF-16 log of the given size: the mark, then zeros (sparse where it can be).
void writeLog(const fs::path& path, std::uintmax_t size) {
    // The mark is written first and the resize then extends the file with zeros. The size has to
    // be at least 2, or the resize would cut the mark.
    writeBytes(path, "\xFF\xFE");
    fs::resize_file(path, size);
}

// The length is compared first because the subtraction is unsigned: a line shorter than the tail
// would otherwise wrap round to a huge position.
bool endsWith(const std::string& line, const std::u16string& tail) {
    const std::string end = wqim::test::utf8(tail);
    return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// What is in the folder besides the log's lock file (Linux).
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".lock")
            names.insert(entry.path().filename().string());
    }
    return names;
}

// The time of day is fixed, so only the day varies: january(5) yields the stamp "2024-1-5
// 14-03-09" that the fixture expects in the copy's name.
wqim::platform::SystemTime january(int day) { return wqim::test::systemTime(2024, 1, day, 14, 3, 9); }

// The rows fix the order of precedence: a switch named MIRA beats one named vrt even when it asks
// for less, as MIRA.debug does beside vrt.trace, and for one name trace beats debug. The files are
// empty, so their presence alone counts.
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
            writeBytes(temp.path() / file, "");
            listed += std::string(file) + " ";
        }
        SCOPED_TRACE(listed);
        // Has to be in place before the target is made, so that it looks for its switches in this
        // folder and not in the machine's own temp folder. The target is never opened, so a
        // threshold needs no log file.
        TempFolderRedirect redirect(temp.path());
        const FileTarget target;
        EXPECT_EQ(target.threshold(), c.threshold);
    }
}

class LogRotationTest : public ::testing::Test {
protected:
    // The target on folder/Rotation.log, opened: open() runs the size check.
    std::unique_ptr<FileTarget> openTarget(LogLevel threshold) {
        auto target = std::make_unique<FileTarget>();
        // Set before open(), because the size check in there compares against the limit that
        // belongs to the threshold.
        FileTargetSeam::setThreshold(*target, threshold);
        target->useFile(u16(live));
        // ASSERT_TRUE cannot be used here: it returns without a value, which a function with a
        // result does not allow.
        EXPECT_TRUE(target->open());
        return target;
    }

    void writeRecord(FileTarget& target, const char16_t* text) {
        target.write(LogRecord(kLevelInfo, {u"process", nullptr, u"module", u"component"},
                               RecordText<char16_t>{nullptr, nullptr, text, nullptr}));
    }

    wqim::test::PinnedStampClock clock{january(5)};
    TempFolder folder;
    // Both paths are built from folder, so folder has to stay declared before them.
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
        EXPECT_EQ(target->headerPending(), c.rotated);
        if (c.rotated) {
            EXPECT_EQ(fileBytes(live), "\xFF\xFE") << "emptied, with its mark";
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

#ifndef _WIN32
// A copy is made readable by everyone and writable by its maker alone,
// whatever the umask, like the live log.
TEST_F(LogRotationTest, CopyIsNotWritableByOthersUnderAnyUmask) {
    for (const mode_t umask : {mode_t{0000}, mode_t{0077}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << umask);
        writeLog(live, 10 * kMiB);
        const mode_t before = ::umask(umask);
        auto target = openTarget(kLevelInfo);
        ::umask(before);
        struct stat info {};
        ASSERT_EQ(::lstat(copy.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        target.reset();
        fs::remove(copy);
    }
}
#endif

#ifndef _WIN32
// The new live log a rotation makes is the log its writers could write
// before: the old one's mode, and made by root its owner and group, as a
// lock file made anew follows them. A new file of the rotator's own, 0644,
// shut out the log's owner and group for good.
TEST_F(LogRotationTest, NewLiveLogKeepsTheModeAndOwnerOfTheOld) {
    const struct {
        mode_t mode;
        unsigned owner;  // the writer itself when 0
    } cases[] = {
        {0664, 0},
        {0660, 0},
        {0664, wqim::test::kOtherUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << std::dec << " of " << c.owner);
        if (c.owner != 0 && ::geteuid() != 0)
            continue;  // giving a file away takes root
        writeLog(live, 10 * kMiB);
        ASSERT_EQ(::chmod(live.c_str(), c.mode), 0);
        const uid_t owner = c.owner != 0 ? c.owner : ::geteuid();
        const gid_t group = c.owner != 0 ? c.owner : ::getegid();
        ASSERT_EQ(::chown(live.c_str(), owner, group), 0);
        auto target = openTarget(kLevelInfo);
        ASSERT_TRUE(fs::exists(copy));
        struct stat info {};
        ASSERT_EQ(::lstat(live.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
        target.reset();
        fs::remove(copy);
    }
}
#endif

// The live log's file takes its copy's name and a new file the live name;
// another writer that had the log open sees the generation change under the
// lock and writes on into the new live log, not into the copy.
TEST_F(LogRotationTest, OtherWritersFollowTheLiveLogPastARotation) {
    writeBytes(live, "\xFF\xFE");
    FileTarget other;
    FileTargetSeam::setThreshold(other, kLevelInfo);
    other.useFile(u16(live));
    ASSERT_TRUE(other.open());
    writeRecord(other, u"before");
    fs::resize_file(live, 10 * kMiB);
#ifndef _WIN32
    struct stat before {};
    ASSERT_EQ(::stat(live.c_str(), &before), 0);
#endif
    auto rotating = openTarget(kLevelInfo);
    ASSERT_TRUE(fs::exists(copy));
#ifndef _WIN32
    struct stat copied {};
    ASSERT_EQ(::stat(copy.c_str(), &copied), 0);
    EXPECT_EQ(copied.st_ino, before.st_ino) << "renamed, not copied";
#endif
    writeRecord(other, u"after");
    writeRecord(*rotating, u"rotating");
    other.close();
    rotating.reset();
    const std::vector<std::string> lines = utf16Lines(live);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return endsWith(line, u" | after"); }), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(endsWith(lines.back(), u" | rotating"));
    EXPECT_EQ(fs::file_size(copy), 10 * kMiB) << "nothing written into the copy after the rotation";
}

#ifndef _WIN32
// A live log that someone deletes or moves away while a writer has it open
// (an administrator freeing space, a cleaner): the writer's later records
// must not go on into a file no name leads to. They reach a new live log,
// once the writer's lock has looked at its place (every 25 ms at most).
TEST_F(LogRotationTest, RecordsAfterTheLiveLogIsDeletedReachANewOne) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved away" : "deleted");
        writeBytes(live, "\xFF\xFE");
        FileTarget target;
        FileTargetSeam::setThreshold(target, kLevelInfo);
        target.useFile(u16(live));
        ASSERT_TRUE(target.open());
        writeRecord(target, u"before");
        const fs::path away = folder.path() / "away.log";
        if (moved)
            fs::rename(live, away);
        else
            fs::remove(live);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // past the next look
        writeRecord(target, u"after");
        target.close();
        ASSERT_TRUE(fs::exists(live));
        EXPECT_EQ(fileBytes(live).substr(0, 2), "\xFF\xFE");
        const std::vector<std::string> lines = utf16Lines(live);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return endsWith(line, u" | after"); }), 1);
        fs::remove(live);
        fs::remove(away);
    }
}
#endif

TEST_F(LogRotationTest, HeaderPrecedesTheNextRecordAfterARotation) {
    writeLog(live, 10 * kMiB);
    auto target = openTarget(kLevelInfo);
    ASSERT_TRUE(target->headerPending());
    // The percent signs, here and in the first record, show that header values and texts are
    // written as they are and not read as format strings.
    FileTargetSeam::storedHeader(*target).entries[u"Disk: "] = u"100%s%n";
    writeRecord(*target, u"first %d");
    writeRecord(*target, u"second");
    EXPECT_FALSE(target->headerPending());

    const std::vector<std::string> lines = utf16Lines(live);
    const std::u16string asterisks(78, u'*');
    std::vector<std::u16string> expected;
    // The expected log has a line of asterisks, one line per stored entry, another line of
    // asterisks and the two records. With n entries that makes n + 4 lines, so a header repeated
    // before the second record would show in the count.
    expected.push_back(asterisks);
    for (const auto& entry : target->storedHeader().entries)
        expected.push_back(entry.first + entry.second);
    expected.push_back(asterisks);
    expected.push_back(u"first %d");
    expected.push_back(u"second");
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(endsWith(lines[i], expected[i])) << lines[i];
        EXPECT_NE(lines[i].find("module"), std::string::npos) << "the record's own context columns";
    }
    // Relies on the entries being listed in the order of their keys, in which "Bit: " comes first
    // and the added "Disk: " directly after it.
    EXPECT_TRUE(endsWith(lines[1], u"Bit: " + target->storedHeader().entries.at(u"Bit: ")));
    EXPECT_TRUE(endsWith(lines[2], u"Disk: 100%s%n"));
}

TEST_F(LogRotationTest, ExtraHeaderReplacesOrMergesIntoTheStoredOne) {
    writeBytes(live, "\xFF\xFE");
    auto target = openTarget(kLevelInfo);
    EnvironmentHeader extra;
    extra.entries[u"Step: "] = u"one";
    // Without merge, the extra header is written in place of the stored one, as a single line
    // without asterisks, and the stored header does not take over its entry.
    target->writeEnvironmentHeader(kLevelInfo, {}, &extra, false);
    EXPECT_EQ(target->storedHeader().entries.count(u"Step: "), 0u);
    std::vector<std::string> lines = utf16Lines(live);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(endsWith(lines[0], u"Step: one"));

    extra.merge = true;
    // Counted before the merge: the n stored entries plus two lines of asterisks. The log then has
    // the one line from before, these n + 2 and the merged "Step: " line, n + 4 in all.
    const std::size_t storedLines = target->storedHeader().entries.size() + 2;
    target->writeEnvironmentHeader(kLevelInfo, {}, &extra, false);
    EXPECT_EQ(target->storedHeader().entries.at(u"Step: "), u"one");
    lines = utf16Lines(live);
    EXPECT_EQ(lines.size(), 1 + storedLines + 1);
}

// The interval includes its end: from 1000 to 1899 are 899 seconds and no check follows, at 1900
// it is 900 and the check runs. A negative difference, from 2000 back to 1000, does not trigger
// one.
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
        writeBytes(live, "\xFF\xFE");
        auto target = openTarget(kLevelInfo);
        // Grown only after open(), whose own size check saw a file of two bytes. A copy can
        // therefore come only from the check made while the record is written.
        fs::resize_file(live, 10 * kMiB);
        FileTargetSeam::setCheckTimes(*target, c.lastCheck, c.lastRecord);
        writeRecord(*target, u"record");
        EXPECT_EQ(fs::exists(copy), c.checked);
        // A check takes the recorded time as its own, 1900 in the second row, and not the time of
        // the wall clock. Without a check the old value stays.
        EXPECT_EQ(target->lastCheckTime(), c.checked ? c.lastRecord : c.lastCheck);
        target.reset();
        fs::remove(copy);
        fs::remove(live);
    }
}

TEST_F(LogRotationTest, KeepLogsSwitchInTheLogFolder) {
    // A copy from a week before the pinned 5 January, which the clean-up after a rotation deletes
    // unless the switch holds it back.
    const fs::path old = folder.path() / "Rotation 2023-12-29 10-00-00.log";
    const struct {
        const char* name;
        // A string object can hold a NUL in the middle: 13 is 8 characters, the NUL and 4 more.
        // Content is compared only up to the NUL and has to match exactly, so even a line end
        // spoils it. "-" stands for no switch file at all.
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
            writeBytes(folder.path() / "vrt.trace", c.content);
        writeBytes(old, "old");
        writeLog(live, 10 * kMiB);
        auto target = openTarget(kLevelInfo);
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_EQ(fs::exists(old), c.kept);
        target.reset();
        fs::remove(copy);
        fs::remove(folder.path() / "vrt.trace");
    }
}

// A second rotation within one second neither overwrites the first copy
// nor fails: its copy takes the next number.
TEST_F(LogRotationTest, CopyOfTheSameSecondGetsTheNextNumber) {
    // Keeps the clean-up away. It would leave only three files, counting the live log, and of the
    // three copies here the one without a number is the oldest and would go.
    writeBytes(folder.path() / "vrt.trace", "keeplogs");
    writeBytes(copy, "earlier copy");
    writeBytes(folder.path() / "Rotation 2024-1-5 14-03-09 (2).log", "second copy");
    writeLog(live, 10 * kMiB);
    auto target = openTarget(kLevelInfo);
    EXPECT_EQ(fileBytes(copy), "earlier copy");
    EXPECT_EQ(fileBytes(folder.path() / "Rotation 2024-1-5 14-03-09 (2).log"), "second copy");
    EXPECT_EQ(fs::file_size(folder.path() / "Rotation 2024-1-5 14-03-09 (3).log"), 10 * kMiB);
    EXPECT_EQ(fileBytes(live), "\xFF\xFE") << "emptied, with its mark";
    EXPECT_TRUE(target->headerPending());
}

// What fails inside a rotation is told by the log itself, after the
// rotation, as a record of its own: nothing below the log writes into it
// meanwhile, and no second rotation starts. Here a link at the temporary
// copy's path cannot be removed, so the copy is refused and the live log
// keeps its records. Where the rotation renames, it copies nothing: the
// link is left alone and nothing fails.
TEST_F(LogRotationTest, FailureInsideARotationIsWrittenAfterIt) {
    writeBytes(copy, "earlier copy");
    writeBytes(live, "\xFF\xFE");
    FileTarget target;
    target.useFile(u16(live));
    ASSERT_TRUE(target.open());
    fs::resize_file(live, 10 * kMiB);
    const fs::path temporary(target.temporaryCopyPath());
    std::error_code error;
    fs::create_symlink(folder.path() / "elsewhere", temporary, error);
    if (error || FileTarget::reparseState(u16(temporary)) != kFileIsReparsePoint)
        GTEST_SKIP() << "no links here";
    FileTargetSeam::setCheckTimes(target, 1000, 1900);
    wqim::platform::injectFault(wqim::platform::FaultCall::kFileDelete, 0, 1);
    writeRecord(target, u"record");
    wqim::platform::clearFaults();
    target.close();

    EXPECT_EQ(fileBytes(copy), "earlier copy");
    const std::vector<std::string> lines = utf16Lines(live);
    if (wqim::platform::rotatesByRename()) {
        EXPECT_TRUE(fs::is_symlink(temporary));
        EXPECT_EQ(fs::file_size(folder.path() / "Rotation 2024-1-5 14-03-09 (2).log"), 10 * kMiB);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(endsWith(lines.back(), u"record"));
        EXPECT_EQ(lines.size(), target.storedHeader().entries.size() + 3) << "the header, then the record";
        return;
    }
    EXPECT_GT(fs::file_size(live), 10 * kMiB);
    const std::size_t headerLines = target.storedHeader().entries.size() + 2;
    ASSERT_GE(lines.size(), headerLines + 2);
    const std::u16string asterisks(78, u'*');
    EXPECT_TRUE(endsWith(lines[lines.size() - headerLines - 2], asterisks)) << "the header first, once";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return endsWith(line, asterisks); }), 2);
    EXPECT_TRUE(endsWith(lines[lines.size() - 2], u"refusing the log file " + u16(temporary) + u": it is a link that cannot be removed"));
    EXPECT_NE(lines[lines.size() - 2].find(" | [WARN] | "), std::string::npos);
    EXPECT_TRUE(endsWith(lines.back(), u"record"));
}

#ifndef _WIN32
// A copy cut short by a full disk must not empty the live log; a rotation
// that renames writes nothing, and keeps every byte all the same.
TEST_F(LogRotationTest, CopyThatCannotBeWrittenKeepsTheLiveLog) {
    writeLog(live, 10 * kMiB);
    std::unique_ptr<FileTarget> target;
    {
        const wqim::test::FileSizeLimit full(kMiB);
        ASSERT_TRUE(full.applied());
        target = openTarget(kLevelInfo);
    }
    EXPECT_TRUE(target->headerPending());
    if (wqim::platform::rotatesByRename()) {
        EXPECT_EQ(fs::file_size(copy), 10 * kMiB);
        EXPECT_EQ(fileBytes(live), "\xFF\xFE");
    } else {
        EXPECT_EQ(fs::file_size(live), 10 * kMiB);
    }
}
#endif

// A rotation that fails on its way loses at most the record that started
// it: a later record finds the live log again, behind the header. A step
// that fails before the live log is emptied leaves no copy; after it, the
// copy waits under its temporary name for the next writer to name it.
TEST_F(LogRotationTest, FailedRotationStepLosesNoLaterRecord) {
    using wqim::platform::FaultCall;
    enum Copy { kNone, kNamed, kTemporary };
    const struct {
        const char* row;
        FaultCall call;
        uint32_t skip;  // calls of the kind before the failing one
        uint32_t times;
        bool emptied;                    // the live log starts again
        std::vector<std::u16string> tail;  // the last records of the live log
        Copy copied;
    } cases[] = {
        // The keep-logs switch is read first, then the live log's size.
        {"size unreadable: checked again at the next record", FaultCall::kLogFileRead, 1, 1, true, {u"B"}, kNamed},
#ifdef _WIN32
        {"copy fails: the live log keeps its content", FaultCall::kLogCopy, 0, 1, false, {u"A", u"B"}, kNone},
        {"the copy's flush fails: the live log keeps its content", FaultCall::kLogCopyFlush, 0, 1, false,
         {u"A", u"B"}, kNone},
        {"cut fails: the live log keeps its content", FaultCall::kFileTruncate, 0, 1, false, {u"A", u"B"}, kNone},
        {"naming fails: the copy waits", FaultCall::kFileMove, 0, 1, true, {u"A", u"B"}, kTemporary},
#else
        // The live file takes the copy's name; a new one takes the live name.
        {"renaming fails: the live log keeps its content", FaultCall::kFileMove, 0, 1, false, {u"A", u"B"}, kNone},
        {"the new live log cannot be made: the next record makes it", FaultCall::kLogFileCreate, 0, 2, true, {u"B"},
         kNamed},
#endif
        // Emptying comes first; then the reopening fails, and so does its
        // retry within the same record.
        {"reopening fails: the next record reopens", FaultCall::kLogFileOpen, 1, 6, true, {u"B"}, kNamed},
    };
    const std::u16string asterisks(78, u'*');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        writeLog(live, 10 * kMiB);
        auto target = openTarget(kLevelTrace);  // below this threshold's limit
        FileTargetSeam::setThreshold(*target, kLevelInfo);
        FileTargetSeam::setKnownSize(*target, target->sizeLimit());
        const fs::path temporary = fs::path(target->temporaryCopyPath());
        wqim::platform::injectFault(c.call, c.skip, c.times);
        writeRecord(*target, u"A");
        wqim::platform::clearFaults();
        writeRecord(*target, u"B");
        target.reset();

        const std::vector<std::string> lines = utf16Lines(live);
        ASSERT_GE(lines.size(), c.tail.size() + 2);
        for (std::size_t i = 0; i < c.tail.size(); ++i)
            EXPECT_TRUE(endsWith(lines[lines.size() - c.tail.size() + i], u" | " + c.tail[i]));
        EXPECT_TRUE(endsWith(lines[lines.size() - c.tail.size() - 1], asterisks)) << "the header comes first";
        if (c.emptied)
            EXPECT_TRUE(endsWith(lines[0], asterisks)) << "the live log starts with the header";
        else
            EXPECT_GT(fs::file_size(live), 10 * kMiB);
        EXPECT_EQ(fs::exists(copy), c.copied == kNamed);
        EXPECT_EQ(fs::exists(temporary), c.copied == kTemporary);
        if (c.copied == kTemporary)
            openTarget(kLevelInfo);  // the next writer to open the log names it
        if (c.copied != kNone) {
            EXPECT_GE(fs::file_size(copy), 10 * kMiB);
            EXPECT_FALSE(fs::exists(temporary));
        }
        std::error_code ignored;
        fs::remove(copy, ignored);
        fs::remove(live, ignored);
    }
}

// UTF-16LE log bytes: the mark when asked, then a line for each record
// number from first to last, long enough that a copy of some spans pages.
std::string records(int first, int last, bool marked) {
    std::u16string text;
    for (int i = first; i <= last; ++i)
        text += u"record " + wqim::unicode::utf8ToUtf16(std::to_string(i)) + u" " + std::u16string(100, u'x') + u"\r\n";
    std::string bytes = marked ? "\xFF\xFE" : "";
    // Low byte first, as the mark FF FE announces.
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// What a rotation killed at each of its steps leaves, settled by the next
// writer to open the log: every record in exactly one file, under a copy's
// name or in the live log, and no temporary copy.
TEST_F(LogRotationTest, RotationCutShortIsFinishedOrUndone) {
    const std::string old = records(0, 99, true);
    // A copy that only ends as the live log's first bytes do: its start is in
    // no other file.
    const std::string unlike = records(500, 539, true) + records(700, 740, false);
    const struct {
        const char* row;
        std::string temporary;  // what the rotation had copied
        std::string live;       // what the live log holds
        std::string copied;     // what ends up in a copy; empty: none
    } cases[] = {
        {"killed in the copy", old.substr(0, 5000), old, ""},
        {"killed before the live log was emptied", old, old, ""},
        {"killed before the copy took its name", old, "\xFF\xFE", old},
        {"... and others wrote on, past the copy's size", old, records(100, 299, true), old},
        {"killed before the copy had a byte", "", old, ""},
        {"a copy whose end alone the live log holds", unlike,
         records(600, 639, true) + records(700, 740, false) + records(800, 810, false), unlike},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        writeBytes(live, c.live);
        const fs::path temporary = u16(live) + std::u16string(u".rotation.tmp");
        writeBytes(temporary, c.temporary);
        auto target = openTarget(kLevelInfo);
        EXPECT_EQ(target->temporaryCopyPath(), u16(temporary));
        target.reset();
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(fileBytes(live), c.live);
        if (!c.copied.empty())
            EXPECT_EQ(fileBytes(copy), c.copied);
        else
            EXPECT_FALSE(fs::exists(copy));
        std::error_code ignored;
        fs::remove(copy, ignored);
    }
}

// Whatever is at the temporary copy's name that the library cannot have
// made (a folder, a pipe, a link) is left alone, and the log still
// rotates: under another temporary name where the rotation copies.
TEST_F(LogRotationTest, WhatIsAtTheTemporaryNameNeverStopsRotation) {
    const struct {
        const char* what;
        bool (*plant)(const fs::path& temporary);
    } cases[] = {
        {"a folder", [](const fs::path& temporary) { return fs::create_directory(temporary); }},
#ifndef _WIN32
        {"a pipe", [](const fs::path& temporary) { return mkfifo(temporary.c_str(), 0600) == 0; }},
        {"a link", [](const fs::path& temporary) {
             writeBytes(fs::path(temporary).concat(".target"), "theirs");
             fs::create_symlink(fs::path(temporary).concat(".target"), temporary);
             return true;
         }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path temporary = u16(live) + std::u16string(u".rotation.tmp");
        ASSERT_TRUE(c.plant(temporary));
        for (int rotation = 0; rotation < 2; ++rotation) {
            writeLog(live, 10 * kMiB);
            auto target = openTarget(kLevelInfo);
            EXPECT_TRUE(target->headerPending()) << "rotated";
            EXPECT_LT(fs::file_size(live), 10 * kMiB);
            target.reset();
            std::error_code ignored;
            EXPECT_TRUE(fs::exists(fs::symlink_status(temporary))) << "left alone";
            for (const auto& entry : fs::directory_iterator(folder.path())) {
                const std::string name = entry.path().filename().string();
                if (name.find(" 2024-1-5 ") != std::string::npos)
                    fs::remove(entry.path(), ignored);
            }
        }
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        fs::remove(fs::path(temporary).concat(".target"), ignored);
    }
}

#ifndef _WIN32
const char kUnreadableChild[] = "LogRotationChild.DISABLED_RotatesBesideACopyItCannotRead";

// Run as another user: the temporary copy at its name is a third user's,
// which this one cannot read; it stays as it is, and the log rotates.
TEST(LogRotationChild, DISABLED_RotatesBesideACopyItCannotRead) {
    const fs::path folder = fs::u8path(std::getenv("WQIM_ROTATION_FOLDER"));
    wqim::test::becomeUser(wqim::test::kOtherUser + 1);
    FileTarget target;
    FileTargetSeam::setThreshold(target, kLevelInfo);
    target.useFile(u16(folder / "Rotation.log"));
    ASSERT_TRUE(target.open());
    EXPECT_TRUE(target.headerPending()) << "rotated";
    EXPECT_LT(fs::file_size(folder / "Rotation.log"), 10 * kMiB);
}

TEST_F(LogRotationTest, TemporaryCopyThisUserCannotReadIsLeftAlone) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to play two other users";
    ASSERT_EQ(chmod(folder.path().c_str(), 01777), 0);
    writeLog(live, 10 * kMiB);
    ASSERT_EQ(chown(live.c_str(), wqim::test::kOtherUser + 1, wqim::test::kOtherUser + 1), 0);
    const fs::path temporary = fs::path(live).concat(".rotation.tmp");
    writeBytes(temporary, "theirs");
    ASSERT_EQ(chmod(temporary.c_str(), 0600), 0);
    ASSERT_EQ(chown(temporary.c_str(), wqim::test::kOtherUser, wqim::test::kOtherUser), 0);
    wqim::test::ChildProcess child(kUnreadableChild, "WQIM_ROTATION_FOLDER", folder.path().u8string());
    const int result = child.wait();
    if (result == wqim::test::kNoPrivateTmp)
        GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fileBytes(temporary), "theirs");
}
#endif

TEST_F(LogRotationTest, MissingLiveLogIsNotChecked) {
    writeBytes(live, "\xFF\xFE");
    auto target = openTarget(kLevelInfo);
    target.reset();
    fs::remove(live);
    FileTarget closed;
    closed.useFile(u16(live));
    // Called on a target that was not opened. The check has to report nothing done, request no
    // header and above all not create the file it was asked to measure.
    EXPECT_FALSE(closed.checkLogSize());
    EXPECT_FALSE(closed.headerPending());
    EXPECT_FALSE(fs::exists(live));
}

// The copies a rotation keeps are the ones made last, by when their files
// were written, also where the clock went back and the names' times say
// otherwise; the copy the rotation has just made always stays.
TEST_F(LogRotationTest, AfterAClockStepTheCopiesMadeLastStay) {
    using std::chrono::minutes;
    struct Copy {
        const char* name;
        minutes written;  // before (-) or after (+) the rotation, by the file system's clock
    };
    const struct {
        const char* name;
        wqim::platform::SystemTime now;
        std::vector<Copy> copies;
        std::set<std::string> remaining;  // besides the live log
    } cases[] = {
        {"daylight saving time ends: the names' hour comes again",
         wqim::test::systemTime(2026, 10, 25, 2, 10, 0),
         {{"Rotation 2026-10-25 02-40-00.log", minutes(-30)}, {"Rotation 2026-10-25 02-50-00.log", minutes(-20)}},
         {"Rotation 2026-10-25 02-10-00.log", "Rotation 2026-10-25 02-50-00.log"}},
        {"both clocks stepped back an hour",
         wqim::test::systemTime(2026, 3, 10, 12, 0, 0),
         {{"Rotation 2026-3-10 12-40-00.log", minutes(40)},
          {"Rotation 2026-3-10 12-50-00.log", minutes(50)},
          {"Rotation 2026-3-10 11-30-00.log", minutes(-30)}},
         {"Rotation 2026-3-10 12-00-00.log", "Rotation 2026-3-10 11-30-00.log"}},
        {"a time zone further west, back across midnight",
         wqim::test::systemTime(2026, 5, 1, 21, 30, 0),
         {{"Rotation 2026-5-2 00-10-00.log", minutes(-20)},
          {"Rotation 2026-5-2 00-20-00.log", minutes(-10)},
          {"Rotation 2026-5-1 20-00-00.log", minutes(-300)}},
         {"Rotation 2026-5-1 21-30-00.log", "Rotation 2026-5-2 00-20-00.log"}},
        {"no step: names and files agree",
         wqim::test::systemTime(2026, 3, 10, 12, 0, 0),
         {{"Rotation 2026-3-10 11-00-00.log", minutes(-60)},
          {"Rotation 2026-3-10 11-30-00.log", minutes(-30)},
          {"Rotation 2026-3-10 11-50-00.log", minutes(-10)}},
         {"Rotation 2026-3-10 12-00-00.log", "Rotation 2026-3-10 11-50-00.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(c.now);
        TempFolder here;
        const fs::path log = here.path() / "Rotation.log";
        for (const Copy& copy : c.copies) {
            writeBytes(here.path() / copy.name, "\xFF\xFE");
            fs::last_write_time(here.path() / copy.name, fs::file_time_type::clock::now() + copy.written);
        }
        writeLog(log, 10 * kMiB);
        FileTarget target;
        target.useFile(u16(log));
        EXPECT_TRUE(target.open());
        std::set<std::string> expected = c.remaining;
        expected.insert("Rotation.log");
        EXPECT_EQ(entries(here.path()), expected);
    }
}

// A row for the removal of old logs: the files present, the name of the live log, the pinned day,
// and the files that must be left. The live log need not be among the files.
struct RemovalCase {
    const char* name;
    const char* live;
    wqim::platform::SystemTime today;
    std::set<std::string> files;
    std::set<std::string> remaining;
};

// Two processes write while one of them rotates the log: no record is lost
// or written twice, each is in the live log or in the copy.
constexpr int kRotationWriters = 2;
// Written by each of the two writers, 3000 in all. The children and the parent both use these
// constants, the parent to size its table of counts.
constexpr int kRotationRecords = 1500;
const char kRotationChild[] = "LogRotationWriters.DISABLED_WriteRecords";
const char kRotationVariable[] = "WQIM_ROTATION_WRITER";

// Used for writing and for checking, so that a found line can be compared with the exact text that
// was logged.
std::u16string rotationRecord(int writer, int record) {
    return wqim::unicode::utf8ToUtf16("writer " + std::to_string(writer) + " record " + std::to_string(record));
}

// Run in a child: the variable holds the folder and the writer's number.
TEST(LogRotationWriters, DISABLED_WriteRecords) {
    const char* request = std::getenv(kRotationVariable);
    ASSERT_NE(request, nullptr);
    const std::string value = request;
    const std::size_t bar = value.rfind('|');
    const int writer = std::stoi(value.substr(bar + 1));
    FileTarget target;
    FileTargetSeam::setThreshold(target, kLevelInfo);
    target.useFile(u16(fs::u8path(value.substr(0, bar)) / "Rotation.log"));
    ASSERT_TRUE(target.open());
    // Record times fifteen minutes apart: every record checks the size.
    const auto start = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
    for (int i = 0; i < kRotationRecords; ++i) {
        const std::u16string text = rotationRecord(writer, i);
        target.write(LogRecord(kLevelInfo, {u"1", u"S", u"M", u"C"}, RecordText<char16_t>{u"", u"", text.c_str(), nullptr},
                               start + static_cast<uint64_t>(i) * 900000));
    }
    target.close();
}

TEST_F(LogRotationTest, RotationWhileTwoProcessesWriteLosesNothing) {
    // The live log just below its limit, so that a rotation comes while both write.
    const std::string filler(5 * kMiB - 150 * 1024, 'f');
    // The filler has 5089280 characters. At two bytes each, with the line end and the mark, the
    // file has 10178566 bytes, which is 307194 below the limit of 10 MiB. The records of both
    // writers exceed that gap, while a second rotation would need another 10 MiB.
    std::string bytes = "\xFF\xFE";
    for (const char c : filler + "\r\n")
        bytes.append({c, '\0'});
    writeBytes(live, bytes);
    {
        // The block waits for both children before any file is read, so the counts below see the
        // finished logs.
        std::vector<std::unique_ptr<wqim::test::ChildProcess>> children;
        for (int w = 0; w < kRotationWriters; ++w)
            children.push_back(std::make_unique<wqim::test::ChildProcess>(
                kRotationChild, kRotationVariable, folder.path().u8string() + "|" + std::to_string(w)));
        for (auto& child : children)
            EXPECT_EQ(child->wait(), 0);
    }
    const std::set<std::string> names = entries(folder.path());
    EXPECT_EQ(names.size(), 2u) << "the live log and one copy";
    // One counter for each record of each writer, at writer * 1500 + record: record 5 of writer 1
    // is at 1505. Both files add to the same counters, so a record found in the live log and in
    // the copy counts as two.
    std::vector<int> seen(kRotationWriters * kRotationRecords, 0);
    int fillers = 0;
    for (const std::string& name : names) {
        for (const std::string& line : utf16Lines(folder.path() / name)) {
            // The old content is a single line, so finding it exactly once in both files together
            // shows that the rotation neither lost nor doubled it.
            if (line == filler) {
                ++fillers;
                continue;
            }
            const std::size_t at = line.rfind(" | writer ");
            if (at == std::string::npos)
                continue;  // the environment header after the rotation
            // The values stay at -1 where sscanf() finds no number. The range checks come first,
            // before the numbers are used as an index, and the comparison of the line's end
            // catches text left over after the number.
            int w = -1, i = -1;
            std::sscanf(line.c_str() + at, " | writer %d record %d", &w, &i);
            const bool whole = w >= 0 && w < kRotationWriters && i >= 0 && i < kRotationRecords &&
                               endsWith(line, u" | " + rotationRecord(w, i));
            EXPECT_TRUE(whole) << line.substr(0, 200);
            if (whole)
                ++seen[w * kRotationRecords + i];
        }
    }
    EXPECT_EQ(fillers, 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << "records lost";
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 1; }), 0) << "records twice";
}

TEST(OldLogRemovalTest, KeepsTheNewestThreeOfTodayAndYesterday) {
    const RemovalCase cases[] = {
        {"a week of copies",
         "Install.log",
         january(5),
         {"Install.log", "Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log",
          "Install 2024-1-4 09-00-00.log", "Install 2024-1-4 23-00-00.log", "Install 2023-12-29 10-00-00.log",
          "Install 2023-12-29 11-00-00.log", "Install 2023-12-30 10-00-00.log", "Install 2023-12-31 10-00-00.log",
          "Install 2024-1-1 10-00-00.log"},
         {"Install.log", "Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log"}},
        // Only a clock that went back names a copy so: it takes its place
        // among the copies by when it was made, here by its name.
        {"a copy of a later day",
         "Install.log",
         january(5),
         {"Install.log", "Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log",
          "Install 2024-1-6 10-00-00.log"},
         {"Install.log", "Install 2024-1-5 10-00-00.log", "Install 2024-1-6 10-00-00.log"}},
        {"only the live log", "Install.log", january(5), {"Install.log"}, {"Install.log"}},
        // Only names of the copy's exact form are the library's: a user's
        // notes, another product's log and near misses stay.
        {"files that are not copies",
         "Install.log",
         january(5),
         {"Install.log", "install 2023-12-1 10-00-00.log", "Installer.dll", "Install-2023-12-1.log",
          "Other 2023-12-1 10-00-00.log", "Install 2023-12-1 10-00-00.txt", "Install notes.txt",
          "Install Skyline Editor.log", "Install 2023-12-1 10-00-00.log.bak", "Install 2023-12-01 10-00-00.log",
          "Install 2023-12-1 9-00-00.log", "Install 2023-13-1 10-00-00.log", "Install 2023-12-1 10-00-00 .log",
          "Install 2023-12-1  10-00-00.log", "Install 2023-12-1 10-00-00x.log", "Install 23-12-1 10-00-00.log"},
         {"Install.log", "install 2023-12-1 10-00-00.log", "Installer.dll", "Install-2023-12-1.log",
          "Other 2023-12-1 10-00-00.log", "Install 2023-12-1 10-00-00.txt", "Install notes.txt",
          "Install Skyline Editor.log", "Install 2023-12-1 10-00-00.log.bak", "Install 2023-12-01 10-00-00.log",
          "Install 2023-12-1 9-00-00.log", "Install 2023-13-1 10-00-00.log", "Install 2023-12-1 10-00-00 .log",
          "Install 2023-12-1  10-00-00.log", "Install 2023-12-1 10-00-00x.log", "Install 23-12-1 10-00-00.log"}},
        {"on the 10th the copies of the 10th are the newest",
         "Install.log",
         january(10),
         {"Install.log", "Install 2024-1-9 08-00-00.log", "Install 2024-1-9 09-00-00.log",
          "Install 2024-1-10 08-00-00.log", "Install 2024-1-10 09-00-00.log"},
         {"Install.log", "Install 2024-1-10 08-00-00.log", "Install 2024-1-10 09-00-00.log"}},
        {"on 1 October yesterday is 30 September",
         "Install.log",
         wqim::test::systemTime(2024, 10, 1, 8, 0, 0),
         {"Install.log", "Install 2024-9-30 22-00-00.log", "Install 2024-9-30 23-00-00.log",
          "Install 2024-10-1 07-00-00.log", "Install 2024-9-29 23-00-00.log"},
         {"Install.log", "Install 2024-9-30 23-00-00.log", "Install 2024-10-1 07-00-00.log"}},
        {"without the live log",
         "Install.log",
         january(5),
         {"Install 2024-1-5 09-00-00.log", "Install 2024-1-5 10-00-00.log", "Install 2024-1-5 11-00-00.log",
          "Install 2024-1-5 12-00-00.log"},
         {"Install 2024-1-5 10-00-00.log", "Install 2024-1-5 11-00-00.log", "Install 2024-1-5 12-00-00.log"}},
        // Without an extension the live log sorts before its copies; it stays all the same.
        {"live log without extension",
         "Install",
         january(5),
         {"Install", "Install 2024-1-5 09-00-00", "Install 2024-1-5 10-00-00", "Install 2024-1-5 11-00-00",
          "Install 2024-1-5 11-00-00.log"},
         {"Install", "Install 2024-1-5 10-00-00", "Install 2024-1-5 11-00-00", "Install 2024-1-5 11-00-00.log"}},
        // Further copies of one second follow the first, by their number; a
        // rotation's temporary copy and numbers not of that form are no copies.
        {"copies of one second",
         "Install.log",
         january(5),
         {"Install.log", "Install 2024-1-5 10-00-00 (10).log", "Install 2024-1-5 10-00-00 (9).log",
          "Install 2024-1-5 10-00-00.log", "Install 2024-1-5 10-00-00 (2).log", "Install.log.rotation.tmp",
          "Install 2024-1-5 10-00-00 (1).log", "Install 2024-1-5 10-00-00 (02).log",
          "Install 2024-1-5 10-00-00 ().log", "Install 2024-1-5 10-00-00(2).log"},
         {"Install.log", "Install 2024-1-5 10-00-00 (10).log", "Install 2024-1-5 10-00-00 (9).log",
          "Install.log.rotation.tmp", "Install 2024-1-5 10-00-00 (1).log", "Install 2024-1-5 10-00-00 (02).log",
          "Install 2024-1-5 10-00-00 ().log", "Install 2024-1-5 10-00-00(2).log"}},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wqim::test::PinnedStampClock clock(c.today);
        TempFolder folder;
        // Written at one time: the names order the copies.
        const auto written = fs::file_time_type::clock::now();
        for (const std::string& file : c.files) {
            writeBytes(folder.path() / file, "x");
            fs::last_write_time(folder.path() / file, written);
        }
        FileTarget target;
        target.useFile(u16(folder.path() / c.live));
        target.removeOldLogs();
        EXPECT_EQ(entries(folder.path()), c.remaining);
    }
}

} // namespace
} // namespace mira
