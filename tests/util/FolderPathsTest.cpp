// Known folders and the path joining rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "MachineFolders.h"
#include "ScopedEnvironment.h"
#include "platform/Paths.h"
#include "util/FolderPaths.h"

namespace wqim {
namespace {

// Cases are written with Windows paths; elsewhere the drive root "C:\" is
// the root "/" and every "\" a "/".
std::u16string native(std::u16string path) {
#ifndef _WIN32
    if (path.rfind(u"C:\\", 0) == 0)
        path.replace(0, 3, u"/");
    std::replace(path.begin(), path.end(), u'\\', u'/');
#endif
    return path;
}

struct ParentCase {
    const char16_t* path;
    bool ok;
    const char16_t* parent;
};

TEST(FolderPathsTest, GetParentPath) {
    const ParentCase cases[] = {
        {u"C:\\a\\b\\", true, u"C:\\a"},
        {u"C:\\a\\b", true, u"C:\\a"},
        {u"C:\\a", true, u"C:\\"},
        {u"C:\\a\\\\", true, u"C:\\"},
        {u"a", true, u""},
        {u"C:\\", false, u"C:\\"},
        {u"", false, u""},
    };
    for (const ParentCase& c : cases) {
        std::u16string path = native(c.path);
        SCOPED_TRACE(test::utf8(path));
        EXPECT_EQ(platform::getParentPath(path), c.ok);
        EXPECT_EQ(path, native(c.parent));
    }
}

TEST(FolderPathsTest, WalkUpEndsAtTheRoot) {
    std::u16string path = native(u"C:\\one\\two\\three\\");
    int steps = 0;
    while (steps < 10 && platform::getParentPath(path))
        ++steps;
    EXPECT_EQ(path, native(u"C:\\"));
    EXPECT_EQ(steps, 3);
}

struct AppendCase {
    const char16_t* base;
    const char16_t* relative;
    bool ok;
    const char16_t* joined;
};

TEST(FolderPathsTest, AppendToPath) {
    const std::u16string longName(250, u'n');
    const AppendCase cases[] = {
        {u"C:\\x", u"\\y", true, u"C:\\x\\y"},
        {u"C:\\x\\", u"y", true, u"C:\\x\\y"},
        {u"C:\\x", u"y", true, u"C:\\x\\y"},
        {u"C:\\x", u"\\Norvane\\Installers", true, u"C:\\x\\Norvane\\Installers"},
        {u"C:\\x", u"", false, u"C:\\x"},
        {u"", u"y", false, u""},
        {u"C:\\x", longName.c_str(), true, nullptr},
        {u"C:\\xxxxxxxxxx", longName.c_str(), false, u"C:\\xxxxxxxxxx"},
    };
    for (const AppendCase& c : cases) {
        std::u16string base = native(c.base);
        const std::u16string relative = native(c.relative);
        SCOPED_TRACE(test::utf8(base) + " + " + test::utf8(relative));
        EXPECT_EQ(platform::pathAppend(base, relative), c.ok);
        if (c.joined) {
            EXPECT_EQ(base, native(c.joined));
        }
    }
}

class KnownFoldersTest : public ::testing::Test {
protected:
    test::MachineFolders folders;
};

TEST_F(KnownFoldersTest, SuiteFoldersAreJoinedToTheMachineFolders) {
    std::u16string suite, common;
    ASSERT_TRUE(FileUtils::getSuiteFolder(suite));
    ASSERT_TRUE(FileUtils::getDesktopCommonFolder(common));
    const std::u16string maker = FileUtils::getMakerDataFolder();
    EXPECT_EQ(suite, test::u16(folders.programFiles()) + native(u"\\Norvane\\Norvane Skyline Suite"));
    EXPECT_EQ(common, test::u16(folders.programFilesCommon()) + native(u"\\Norvane\\Norvane Desktop Common"));
    EXPECT_EQ(maker, test::u16(folders.commonAppData()) + native(u"\\Norvane"));
}

#ifndef _WIN32
// Only here can a test decide what the platform reports.
TEST_F(KnownFoldersTest, OneTrailingSeparatorIsRemoved) {
    const test::ScopedEnvironment common("WQIM_PROGRAM_FILES_COMMON", "/srv/common//");
    std::u16string path = u"old";
    EXPECT_TRUE(FileUtils::getKnownFolderPath(43, path));
    EXPECT_EQ(path, u"/srv/common/");
}

// A folder variable the library cannot take as it is counts as unset, so
// the folder is the default one: an empty value, a relative one, one that is
// not UTF-8 (a folder named with U+FFFD) and one too long for the paths the
// library forms below it (Install.log would land in the folder itself).
TEST_F(KnownFoldersTest, FolderVariablesThatCannotBeTakenCountAsUnset) {
    const std::string tooLong = "/" + std::string(244, 'a');
    const struct {
        const char* what;
        const char* value;
        const char16_t* folder;
    } cases[] = {
        {"unset", nullptr, u"/opt/common"},
        {"empty", "", u"/opt/common"},
        {"relative", "srv/common", u"/opt/common"},
        {"not UTF-8", "/srv/comm\xFFon", u"/opt/common"},
        {"245 characters", tooLong.c_str(), u"/opt/common"},
        {"absolute UTF-8", "/srv/comm\xC3\xB6n", u"/srv/comm\u00F6n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ScopedEnvironment common("WQIM_PROGRAM_FILES_COMMON", c.value);
        std::u16string path;
        EXPECT_TRUE(FileUtils::getKnownFolderPath(43, path));
        EXPECT_EQ(path, c.folder);
    }

    const test::ScopedEnvironment appData("WQIM_COMMON_APPDATA", "");
    const test::ScopedEnvironment programFiles("WQIM_PROGRAM_FILES", "");
    EXPECT_EQ(FileUtils::getMakerDataFolder(), u"/var/lib/Norvane");
    std::u16string suite;
    EXPECT_TRUE(FileUtils::getSuiteFolder(suite));
    EXPECT_EQ(suite, u"/opt/Norvane/Norvane Skyline Suite");
}
#endif

} // namespace
} // namespace wqim
