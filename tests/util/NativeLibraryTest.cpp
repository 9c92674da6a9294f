/*
 * Loads real system libraries through NativeLibrary and looks up exported functions to pin down
 * what load, getFunction and unload return. Each platform branch supplies two libraries, one
 * export from each and the expected error number, so the same two tests run on both. The fixture
 * owns the library object and captures the log, against which the tests check the warnings.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "MachineFolders.h"
#include "UtilityLogFixture.h"
#include "util/NativeLibrary.h"

namespace wqim {
namespace {

#ifdef _WIN32
const char16_t kFirstLibrary[] = u"C:\\windows\\system32\\kernel32.dll";
const char kFirstSymbol[] = "GetTickCount";
const char16_t kSecondLibrary[] = u"C:\\windows\\system32\\shlwapi.dll";
const char kSecondSymbol[] = "PathAppendW";
const int kModuleNotFound = 126;
#else
const char16_t kFirstLibrary[] = u"libm.so.6";
const char kFirstSymbol[] = "cos";
const char16_t kSecondLibrary[] = u"libz.so.1";
const char kSecondSymbol[] = "deflate";
const int kModuleNotFound = ENOENT;
#endif

class NativeLibraryTest : public test::UtilityLogFixture {
protected:
    NativeLibraryTest() : UtilityLogFixture(u"NativeLibrary") {}
    void TearDown() override {
        // Runs after both tests, including the one whose load failed, so unload has to accept an
        // object that holds nothing.
        library.unload();
        UtilityLogFixture::TearDown();
    }
    NativeLibrary library;
};

TEST_F(NativeLibraryTest, MissingFileFailsWithAWarning) {
    test::TempFolder folder;
    const std::u16string path = test::u16(folder.path() / "absent.dll");
    EXPECT_FALSE(library.load(path));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.getFunction(kFirstSymbol), nullptr);

    expectSingleLine(40, test::regexQuoted(test::utf8(u"Unable to load library at path: " + path + u". Error: ") +
                                           std::to_string(kModuleNotFound)));
}

TEST_F(NativeLibraryTest, SecondLoadKeepsTheFirstLibrary) {
    ASSERT_TRUE(library.load(kFirstLibrary));
    EXPECT_NE(library.getFunction(kFirstSymbol), nullptr);
    // The second load reports success but changes nothing; the null lookup of the second library's
    // symbol is the proof that the first one stayed.
    EXPECT_TRUE(library.load(kSecondLibrary));
    EXPECT_EQ(library.getFunction(kSecondSymbol), nullptr);
    EXPECT_EQ(library.getFunction("noSuchExport"), nullptr);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(library.isLoaded());
    EXPECT_TRUE(library.unload());
    EXPECT_TRUE(library.load(kSecondLibrary)) << "an unloaded library can be loaded again";
    EXPECT_NE(library.getFunction(kSecondSymbol), nullptr);
}

} // namespace
} // namespace wqim
