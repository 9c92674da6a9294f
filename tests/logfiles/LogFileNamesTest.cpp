/*
 * Checks how log file paths and copy names are built, and which folders the install log and the
 * level switches may use. The path operations work on plain strings, and the stamp tests read a
 * pinned clock, so their results do not depend on the day they run. The folder tests point the
 * library at a temp folder of their own and then look at the target's state and the bytes on disk.
 * Outside Windows, two disabled tests plant files or folders under a private /tmp. Each is started
 * by name from an enabled test, which passes when the run returns 0 and skips when no private /tmp
 * can be had.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>

#include "Files.h"
#include "MachineFolders.h"
#include "PinnedClocks.h"
#include "PrivateTmp.h"
#include "ScopedEnvironment.h"
#include "installlog/InstallLogFolder.h"
#include "logfiles/CopyNames.h"
#include "logfiles/FileTarget.h"
#include "logging/LevelSwitches.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::platform::SystemTime;

// Paths are written with "\" here, as on Windows.
std::u16string native(const char16_t* path) { return wqim::platform::withNativeSeparators(path); }
// Converts to UTF-8 so that both sides of a comparison are plain strings, which a failed check
// prints readably.
std::string text(const std::u16string& value) { return wqim::unicode::utf16ToUtf8(value); }

using wqim::test::systemTime;

class PinnedStamps : public ::testing::Test {
protected:
    // Starts at an all-zero time, so a test sets the clock before it asks for a stamp. Each test
    // gets a fixture, and with it a clock, of its own.
    wqim::test::PinnedStampClock clock{SystemTime{}};
};

TEST(LogFileNames, InPlacePathOperations) {
    using Operation = bool (*)(std::u16string&);
    // Operations that take a second argument are wrapped in lambdas without captures, since only
    // those convert to the plain function pointer used here. Adding ".txt" to "x.log" is the one
    // row that fails, and it must leave its path as it was.
    const struct {
        const char* what;
        Operation operation;
        const char16_t* input;
        bool result;
        const char16_t* expected;  // the input when the operation fails
    } cases[] = {
        {"remove extension", wqim::platform::pathRemoveExtension, u"C:\\Temp\\Install.log", true, u"C:\\Temp\\Install"},
        {"remove extension of a folder only", wqim::platform::pathRemoveExtension, u"C:\\a.b\\MIRA", true, u"C:\\a.b\\MIRA"},
        {"add to a name without one", [](std::u16string& p) { return wqim::platform::pathAddExtension(p, u".txt"); },
         u"C:\\Temp\\x", true, u"C:\\Temp\\x.txt"},
        {"add to a name with one", [](std::u16string& p) { return wqim::platform::pathAddExtension(p, u".txt"); },
         u"C:\\Temp\\x.log", false, u"C:\\Temp\\x.log"},
        {"add nothing", [](std::u16string& p) { return wqim::platform::pathAddExtension(p, u""); }, u"C:\\Temp\\x", true,
         u"C:\\Temp\\x"},
        {"rename", [](std::u16string& p) { return wqim::platform::pathRenameExtension(p, u".trace"); }, u"C:\\Temp\\MIRA.log",
         true, u"C:\\Temp\\MIRA.trace"},
        {"rename adds", [](std::u16string& p) { return wqim::platform::pathRenameExtension(p, u".debug"); }, u"C:\\Temp\\vrt",
         true, u"C:\\Temp\\vrt.debug"},
        {"append", [](std::u16string& p) { return wqim::platform::pathAppend(p, u"Install.log"); }, u"C:\\Logs", true,
         u"C:\\Logs\\Install.log"},
        {"remove last component", wqim::platform::pathRemoveFileSpec, u"C:\\Logs\\Install.log", true, u"C:\\Logs"},
    };
    for (const auto& c : cases) {
        std::u16string path = native(c.input);
        // The call changes path in place, so the result is checked first and the changed path
        // after it.
        EXPECT_EQ(c.operation(path), c.result) << c.what;
        EXPECT_EQ(text(path), text(native(c.expected))) << c.what;
    }
}

// The length of the input decides, not that of the result: removing the last component would leave
// just the drive root, yet that call must fail too.
TEST(LogFileNames, InPlaceOperationsRefuseLongPaths) {
    const std::u16string longPath = native(u"C:\\") + std::u16string(255, u'a') + u".log";  // 262 units
    using Operation = bool (*)(std::u16string&);
    const Operation operations[] = {
        wqim::platform::pathRemoveExtension,
        wqim::platform::pathRemoveFileSpec,
        [](std::u16string& p) { return wqim::platform::pathAddExtension(p, u".txt"); },
        [](std::u16string& p) { return wqim::platform::pathRenameExtension(p, u".txt"); },
        [](std::u16string& p) { return wqim::platform::pathAppend(p, u"x"); },
    };
    for (const Operation operation : operations) {
        // A fresh copy for each operation, so that a change made by one cannot hide in the check
        // of the next.
        std::u16string path = longPath;
        EXPECT_FALSE(operation(path));
        EXPECT_EQ(path, longPath);
    }
}

TEST(LogFileNames, ExtensionSearchesTheWholePath) {
    std::u16string extension = u"unchanged";
    // The only dot is in the folder name "a.b", and the extension runs from there to the end of
    // the path. Removing an extension differs: it leaves "C:\a.b\MIRA" whole, so the two must not
    // be built on the same search without care.
    EXPECT_TRUE(wqim::platform::pathExtension(native(u"C:\\Users\\a.b\\Temp\\MIRA"), extension));
    EXPECT_EQ(text(extension), text(native(u".b\\Temp\\MIRA")));
    // Reset because the call above overwrote it; without a dot in the path the output must keep
    // its old value.
    extension = u"unchanged";
    EXPECT_FALSE(wqim::platform::pathExtension(native(u"C:\\Temp\\MIRA"), extension));
    EXPECT_EQ(extension, u"unchanged");

    EXPECT_EQ(wqim::platform::pathFileName(native(u"C:\\Logs\\Install.log")), u"Install.log");
}

TEST_F(PinnedStamps, DateStampAddsTheDayOffset) {
    const struct {
        SystemTime today;
        int offset;
        const char16_t* expected;
    } cases[] = {
        {systemTime(2024, 3, 1, 0, 0, 1), -1, u"2024-2-29"},
        {systemTime(2025, 1, 1, 23, 59, 59), -1, u"2024-12-31"},
        {systemTime(2024, 1, 5, 14, 3, 9), 0, u"2024-1-5"},
        {systemTime(2024, 12, 31), 1, u"2025-1-1"},
    };
    // The offset counts whole calendar days and carries over months and years: 1 March 2024 with
    // -1 gives 2024-2-29, as 2024 is a leap year, and 31 December 2024 with 1 gives 2025-1-1.
    // Month and day have no leading zeros.
    for (const auto& c : cases) {
        clock.set(c.today);
        std::u16string stamp;
        EXPECT_TRUE(dateStamp(stamp, c.offset));
        EXPECT_EQ(text(stamp), text(c.expected));
    }
}

TEST_F(PinnedStamps, DateTimeStampUsesTheTwentyFourHourClock) {
    const struct {
        SystemTime now;
        const char16_t* expected;
    } cases[] = {
        {systemTime(2024, 1, 5, 14, 3, 9), u"2024-1-5 14-03-09"},
        {systemTime(2024, 11, 25, 9, 5, 3), u"2024-11-25 09-05-03"},
        {systemTime(2024, 1, 5, 21, 0, 0), u"2024-1-5 21-00-00"},
        {systemTime(2024, 1, 5, 0, 0, 0), u"2024-1-5 00-00-00"},
    };
    // Only the time is padded to two digits: 5 January 2024 at 14:03:09 gives "2024-1-5 14-03-09".
    // Dashes stand where colons would, since Windows allows no colon in a file name.
    for (const auto& c : cases) {
        clock.set(c.now);
        std::u16string stamp;
        EXPECT_TRUE(dateTimeStamp(stamp));
        EXPECT_EQ(text(stamp), text(c.expected));
    }
}

TEST_F(PinnedStamps, TimeStampedNameKeepsTheFilesExtension) {
    clock.set(systemTime(2024, 1, 5, 14, 3, 9));
    const struct {
        const char16_t* path;
        unsigned number;
        const char16_t* expected;
    } cases[] = {
        {u"C:\\Program Files (x86)\\Common Files\\Norvane\\Installers\\Install.log", 1,
         u"C:\\Program Files (x86)\\Common Files\\Norvane\\Installers\\Install 2024-1-5 14-03-09.log"},
        {u"C:\\Temp\\MIRA", 1, u"C:\\Temp\\MIRA 2024-1-5 14-03-09"},
        // A dot in a folder name is no extension of the file.
        {u"C:\\Users\\a.b\\Temp\\MIRA", 1, u"C:\\Users\\a.b\\Temp\\MIRA 2024-1-5 14-03-09"},
        // Further copies of the same second.
        {u"C:\\Temp\\Install.log", 2, u"C:\\Temp\\Install 2024-1-5 14-03-09 (2).log"},
        {u"C:\\Temp\\MIRA", 12, u"C:\\Temp\\MIRA 2024-1-5 14-03-09 (12)"},
    };
    // Number 1 adds nothing to the stamp; from 2 on it follows in brackets, ahead of the
    // extension, so "Install.log" with 2 ends in "(2).log".
    for (const auto& c : cases) {
        EXPECT_EQ(text(timeStampedName(native(c.path), c.number)), text(native(c.expected)));
    }
}

TEST(SetInstallLogFolder, WithoutFolderUsesTheTempFoldersSuiteFolder) {
    wqim::test::TempFolder temp;
    const wqim::test::TempFolderRedirect redirect(temp.path());
    // A null folder and an empty one mean the same. Both passes share one temp folder, so the
    // second finds the file already there and must not add a second mark.
    for (const char16_t* folder : {static_cast<const char16_t*>(nullptr), u""}) {
        FileTarget target;
        EXPECT_TRUE(wqim::setInstallLogFolder(target, folder));
        const fs::path expected = temp.path() / "SkylineSuite" / "NSS" / "Install.log";
        EXPECT_EQ(fs::path(target.filePath()), expected);
        EXPECT_EQ(target.fileName(), u"Install.log");
        // FF FE is the byte order mark of little-endian UTF-16.
        EXPECT_EQ(wqim::test::fileBytes(expected), "\xFF\xFE") << "created with its mark, and closed";
        EXPECT_FALSE(target.hasFile());
    }
}

TEST(SetInstallLogFolder, GivenFolderIsNeverCreated) {
    wqim::test::TempFolder temp;
    const fs::path missing = temp.path() / "Logs";
    FileTarget target;
    EXPECT_FALSE(wqim::setInstallLogFolder(target, wqim::test::u16(missing).c_str()));
    EXPECT_FALSE(target.usable());
    // The path is recorded even though setting it failed, so the target can still tell where the
    // log was meant to go.
    EXPECT_EQ(fs::path(target.filePath()), missing / "Install.log");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(target.open()) << "a target whose file cannot be set refuses to open";

    fs::create_directories(missing);
    // The same target recovers once the folder exists; an earlier failure does not stick.
    EXPECT_TRUE(wqim::setInstallLogFolder(target, wqim::test::u16(missing).c_str()));
    EXPECT_TRUE(target.usable());
}

TEST(SetInstallLogFolder, OpenedTargetSwitchesFilesAtOnce) {
    wqim::test::TempFolder first;
    wqim::test::TempFolder second;
    FileTarget target;
    ASSERT_TRUE(wqim::setInstallLogFolder(target, wqim::test::u16(first.path()).c_str()));
    ASSERT_TRUE(target.open());
    ASSERT_TRUE(wqim::setInstallLogFolder(target, wqim::test::u16(second.path()).c_str()));
    // The target was open before the switch, so it must hold the new file without another call to
    // open.
    EXPECT_TRUE(target.hasFile());
    target.write(LogRecord(kLevelInfo, {u"1"}, RecordText<char16_t>{u"", u"", u"moved", nullptr}));
    target.close();
    EXPECT_EQ(wqim::test::fileBytes(first.path() / "Install.log"), "\xFF\xFE");
    // The mark takes two bytes, so anything above that is the record. The first file holds its
    // mark alone, as the switch came before the write.
    EXPECT_GT(wqim::test::fileBytes(second.path() / "Install.log").size(), 2u);
}

#ifndef _WIN32
// Without a TMPDIR the library can take, the temp folder is a folder of the
// user's own under /tmp, never /tmp itself, where any local user could make
// the suite's folder first.
TEST(TempFolder, FallbackIsAFolderOfTheUsersOwn) {
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/tmp"}) {
        SCOPED_TRACE(value ? value : "unset");
        const wqim::test::ScopedEnvironment tmpdir("TMPDIR", value);
        std::u16string folder;
        // Unset, empty and relative values are treated alike: none of them names an absolute
        // folder.
        ASSERT_TRUE(wqim::platform::tempFolderPath(folder));
        const std::string expected = "/tmp/wqim-" + std::to_string(getuid());
        EXPECT_EQ(text(folder), expected + "/");
        struct stat info {};
        // lstat does not follow a link, so a symbolic link to a folder would fail the next check.
        // The path is given without its final slash, because with one the link would be followed.
        ASSERT_EQ(lstat(expected.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// Run with a /tmp of its own: what another user may have put at the
// fallback's path is refused, and the install log goes nowhere rather than
// into a folder of theirs or one relative to the working folder.
TEST(TempFolderChild, DISABLED_RefusesAFallbackNotOfTheUser) {
    wqim::test::enterPrivateTmp();
    const wqim::test::ScopedEnvironment tmpdir("TMPDIR", nullptr);
    const wqim::test::ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", "1");
    const fs::path fallback = "/tmp/wqim-" + std::to_string(getuid());
    testing::internal::CaptureStderr();
    for (const wqim::test::Squat& squat : wqim::test::squats()) {
        SCOPED_TRACE(squat.what);
        // Each round plants one kind of obstacle at the fallback's path and clears it at the end,
        // so the next one starts with the path free.
        squat.plant(fallback);
        std::u16string folder;
        EXPECT_FALSE(wqim::platform::tempFolderPath(folder));
        FileTarget target;
        EXPECT_FALSE(wqim::setInstallLogFolder(target, nullptr));
        // Would appear in the working folder if an empty temp folder were joined with the suite's
        // folder name.
        EXPECT_FALSE(fs::exists("SkylineSuite"));
        EXPECT_FALSE(fs::exists("/tmp/theirs/SkylineSuite"));
        wqim::test::undoSquats(fallback);
    }
    // Looked at once after all rounds, so it proves that at least one refusal was reported, not
    // one for each round.
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("WQIM: refusing the temp folder " + fallback.string() + ": "));
}

TEST(TempFolder, FallbackNotOfTheUserIsRefused) {
    // The string must match the suite and test name above, DISABLED_ prefix included; renaming
    // that test means changing it here too.
    const int result = wqim::test::runInPrivateTmp("TempFolderChild.DISABLED_RefusesAFallbackNotOfTheUser");
    if (result == wqim::test::kNoPrivateTmp)
        GTEST_SKIP() << "needs root and a /tmp of its own";
    EXPECT_EQ(result, 0);
}

// The level switches come only from a temp folder of the user's own that
// nobody else may write: in any other a local user could raise every host's
// log to TRACE and its limit to 50 MiB.
TEST(SwitchFolder, OnlyAFolderOfTheUserThatNobodyElseMayWrite) {
    // The threshold tells whether the switch file was taken: kLevelTrace if it was, kLevelInfo if
    // the folder was refused. Others may read the folder, as 0755 passes, but write access for the
    // group is enough to refuse it, and the sticky bit does not make up for it.
    const struct {
        const char* what;
        mode_t mode;
        bool otherOwner;
        LogLevel threshold;
    } cases[] = {
        {"the user's, 0700", 0700, false, kLevelTrace},
        {"the user's, 0755", 0755, false, kLevelTrace},
        {"the user's, open to its group", 0770, false, kLevelInfo},
        {"the user's, open to all", 0777, false, kLevelInfo},
        {"the user's, open to all with the sticky bit, as /tmp", 01777, false, kLevelInfo},
        {"another user's, 0755", 0755, true, kLevelInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wqim::test::TempFolder temp;
        // The file is empty; its presence under this name is what raises the level.
        wqim::test::writeBytes(temp.path() / "vrt.trace", "");
        if (c.otherOwner && chown(temp.path().c_str(), wqim::test::kOtherUser, wqim::test::kOtherUser) != 0)
            continue;  // only root can plant another user's folder
        ASSERT_EQ(chmod(temp.path().c_str(), c.mode), 0);
        const wqim::test::TempFolderRedirect redirect(temp.path());
        EXPECT_EQ(readLevelSwitches(u""), c.threshold);
        chmod(temp.path().c_str(), 0700);
    }
}

// Run with a /tmp of its own: another user's /tmp/vrt.trace, with TMPDIR=/tmp.
TEST(SwitchFolderChild, DISABLED_SharedTmpIsRefusedAndToldOnce) {
    wqim::test::enterPrivateTmp();
    wqim::test::writeBytes("/tmp/vrt.trace", "");
    ASSERT_EQ(chown("/tmp/vrt.trace", wqim::test::kOtherUser, wqim::test::kOtherUser), 0);
    const wqim::test::ScopedEnvironment tmpdir("TMPDIR", "/tmp");
    const wqim::test::ScopedEnvironment debugOutput("WQIM_DEBUG_OUTPUT", "1");
    // Capturing starts before the first read, because the refusal is reported on that one and not
    // repeated on the second.
    testing::internal::CaptureStderr();
    EXPECT_EQ(readLevelSwitches(u""), kLevelInfo);
    EXPECT_EQ(readLevelSwitches(u"Install.log"), kLevelInfo);
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string refusal = "WQIM: refusing the temp folder /tmp/ for switch files: ";
    EXPECT_THAT(told, testing::HasSubstr(refusal));
    // The first and the last match are at the same place only if there is one. A missing message
    // would pass this too, as both searches would then find nothing, so the check above is needed
    // as well.
    EXPECT_EQ(told.find(refusal), told.rfind(refusal)) << "told once";
}

TEST(SwitchFolder, SharedTmpIsRefusedAndToldOnce) {
    const int result = wqim::test::runInPrivateTmp("SwitchFolderChild.DISABLED_SharedTmpIsRefusedAndToldOnce");
    if (result == wqim::test::kNoPrivateTmp)
        GTEST_SKIP() << "needs root and a /tmp of its own";
    EXPECT_EQ(result, 0);
}
#endif

} // namespace
} // namespace mira
