/*
 * Checks FileUtils on real files in a temporary folder: creating folders, replacing and deleting
 * files, and reading a version. Each test compares the returned bool, the state left on disk and
 * the log lines recorded by the fixture. The helpers before the fixture make symbolic links on
 * each platform, with a detour through Unix programs under Wine, and tell the link test whether
 * links can be used at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "MachineFolders.h"
#include "UtilityLogFixture.h"
#include "util/FileOperations.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace wqim {
namespace {

namespace fs = std::filesystem;
using test::u16;
using test::utf8;
using test::writeBytes;

// A symbolic link at the path. Under Wine a link can only be a Unix one,
// made by a Unix program.
enum class Link { made, none, invisible };

#ifdef _WIN32
// Asks Wine for the Unix name of a Windows path. Windows itself does not export this function, so
// the result there is empty, which makes makeUnixLink give up before it starts a program.
std::wstring unixPath(const fs::path& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return {};
    char* name = unixName(path.wstring().c_str());
    std::string text = name ? name : "";
    // Wine allocates the returned name on the process heap, so it has to be copied into text first
    // and then freed here, not with free or delete.
    HeapFree(GetProcessHeap(), 0, name);
    return fs::path(text).wstring();
}

// Runs a Unix program under Wine; it ends at some time after this returns.
bool startUnixProgram(const std::wstring& arguments) {
    // CreateProcessW may write into its command line, so it needs a mutable buffer and not a
    // literal.
    std::wstring command = L"start.exe /wait /unix " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process))
        return false;
    DWORD exitCode = 1;
    // A wait that fails or lasts over 30 seconds counts as exit code 1. The program is then left
    // running; only the handles are closed.
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &exitCode))
        exitCode = 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0;
}

// Polls up to 100 times at 50 ms, about five seconds, because startUnixProgram can return before
// the Unix program has done its work. The exists argument picks the state to wait for, so one loop
// serves both making and removing a link.
bool waitUntilExists(const fs::path& path, bool exists) {
    for (int i = 0; i < 100; ++i) {
        if ((GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES) == exists)
            return true;
        Sleep(50);
    }
    return false;
}

bool makeUnixLink(const fs::path& target, const fs::path& link) {
    // Both names are needed before anything runs: an empty one would give ln a wrong argument.
    const std::wstring from = unixPath(target), to = unixPath(link);
    return !from.empty() && !to.empty() && startUnixProgram(L"/bin/ln -s \"" + from + L"\" \"" + to + L"\"") &&
           waitUntilExists(link, true);
}

// Deleting the link from the Windows side would delete its target.
void removeUnixLink(const fs::path& link) {
    if (startUnixProgram(L"/bin/rm -f \"" + unixPath(link) + L"\""))
        waitUntilExists(link, false);
}
#endif

// Reports what a Windows or Unix program sees at the path afterwards, not what the creating call
// returned. The caller skips its test on none and on invisible.
Link makeSymbolicLink(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    const auto exists = [&] { return GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES; };
    // Wine's CreateSymbolicLinkW may report success without making a link.
    if ((!CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), 0) || !exists()) &&
        !makeUnixLink(target, link))
        return Link::none;
    const DWORD attributes = GetFileAttributesW(link.wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Link::none;
    // The link exists but looks like the file it points at. It is removed from the Unix side now,
    // so that cleaning up the folder cannot reach the target through it.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        removeUnixLink(link);
        return Link::invisible;
    }
    return Link::made;
#else
    // The error is not read, because the check below decides. symlink_status looks at the link
    // itself, so a link whose target is missing still counts as made.
    std::error_code error;
    fs::create_symlink(target, link, error);
    return fs::is_symlink(fs::symlink_status(link)) ? Link::made : Link::none;
#endif
}

class FileOperationsTest : public test::UtilityLogFixture {
protected:
    FileOperationsTest() : UtilityLogFixture(u"FileUtils") {}

    // Paths hold dots and, on Windows, backslashes, which would otherwise act as operators in the
    // pattern given to expectSingleLine.
    std::string quoted(const fs::path& path) { return test::regexQuoted(utf8(u16(path))); }

    test::TempFolder folder;
};

TEST_F(FileOperationsTest, CreatesFolders) {
    // A folder that already exists counts as success.
    EXPECT_TRUE(FileUtils::createDirectory(u16(folder.path())));
    const fs::path deep = folder.path() / "one" / "two" / "three";
    EXPECT_TRUE(FileUtils::createDirectory(u16(deep)));
    EXPECT_TRUE(fs::is_directory(deep));
    const fs::path file = folder.path() / "file.txt";
    writeBytes(file, "x");
    EXPECT_FALSE(FileUtils::createDirectory(u16(file)));
    // Finding a plain file at the path fails without a log line. The next failure is logged, and
    // expectSingleLine needs the log to be empty before it.
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(FileUtils::createDirectory(u16(file / "below")));
    expectSingleLine(50, "SHCreateDirectoryEx failed\\. Error: [1-9][0-9]*");
}

TEST_F(FileOperationsTest, WriteFileReplacesTheWholeFile) {
    const fs::path path = folder.path() / "Summary.htm";
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"longer old content is cut", u"short", "short"},
        {"empty text leaves an empty file", u"", ""},
        {"UTF-8 without byte-order mark", u"a\u00e9\u20ac\U0001F600\r\nz", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\nz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is longer than any text in the table, so a write that did not truncate
        // would leave a tail of "o" bytes.
        writeBytes(path, std::string(1000, 'o'));
        EXPECT_TRUE(FileUtils::writeFile(u16(path), c.text));
        EXPECT_EQ(test::fileBytes(path), c.bytes);
    }
    // The parent folder does not exist, and writeFile has to report this instead of creating it.
    const fs::path missing = folder.path() / "missing" / "file.txt";
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(FileUtils::writeFile(u16(missing), u"x"));
    expectSingleLine(50, "Failed to create file at path :" + quoted(missing) + " Error:[1-9][0-9]*");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FileOperationsTest, WriteFileDoesNotFollowALink) {
    const fs::path target = folder.path() / "target.txt";
    const fs::path link = folder.path() / "Summary.htm";
    writeBytes(target, "original");
    // GTEST_SKIP returns from the test, so the cases do not fall through.
    switch (makeSymbolicLink(target, link)) {
    case Link::made:
        break;
    case Link::none:
        GTEST_SKIP() << "symbolic links cannot be made here";
    case Link::invisible:
        // Wine before reparse-point support shows a Unix link to Windows
        // programs as the file it points at, so none can avoid following it.
        GTEST_SKIP() << "links are not visible as reparse points here";
    }
    EXPECT_TRUE(FileUtils::writeFile(u16(link), u"summary"));
    // The target keeps its text while the link's path now holds a regular file: the link itself
    // was replaced.
    EXPECT_EQ(test::fileBytes(target), "original");
    EXPECT_EQ(test::fileBytes(link), "summary");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));

    // A dangling link is replaced the same way, not followed into a new file.
    const fs::path dangling = folder.path() / "dangling.htm";
    const fs::path nowhere = folder.path() / "nowhere.txt";
    // The first link was made and visible, so anything else here is an error and not a reason to
    // skip.
    ASSERT_EQ(makeSymbolicLink(nowhere, dangling), Link::made);
    EXPECT_TRUE(FileUtils::writeFile(u16(dangling), u"summary"));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(test::fileBytes(dangling), "summary");
}

#ifndef _WIN32
// Opening a FIFO for writing waits for a reader: a pipe planted at the
// summary path must fail the write, not hang the final event.
TEST_F(FileOperationsTest, WriteFileRefusesAPipeWithoutWaiting) {
    const fs::path pipe = folder.path() / "Summary.htm";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(FileUtils::writeFile(u16(pipe), u"summary"));
    expectSingleLine(50, "Failed to create file at path :" + quoted(pipe) + " Error:[1-9][0-9]*");
}
#endif

TEST_F(FileOperationsTest, DeletesFiles) {
    // A file that is already missing counts as deleted, and nothing is logged.
    EXPECT_TRUE(FileUtils::deleteFile(u16(folder.path() / "missing.txt")));
    const fs::path plain = folder.path() / "plain.txt";
    writeBytes(plain, "x");
    EXPECT_TRUE(FileUtils::deleteFile(u16(plain)));
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(log.lines().empty());

    const fs::path readOnly = folder.path() / "read-only.txt";
    writeBytes(readOnly, "x");
    // With all write bits gone, Windows marks the file read-only, and a plain delete is refused
    // there. deleteFile has to clear the mark and try again, which the log line below confirms.
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(FileUtils::deleteFile(u16(readOnly)));
    EXPECT_FALSE(fs::exists(readOnly));
    expectSingleLine(20, "File '" + quoted(readOnly) +
                             "' is with read-only\\. Its attribute is: '33'\\. UnSetting its read-only attr and retry "
                             "deleting");
    // expectSingleLine counts every line recorded so far, so the earlier one must go before the
    // next check.
    log.clear();

    const fs::path subfolder = folder.path() / "sub";
    fs::create_directory(subfolder);
    EXPECT_FALSE(FileUtils::deleteFile(u16(subfolder)));
    EXPECT_TRUE(fs::is_directory(subfolder));
    expectSingleLine(50, "Failed to delete file: '" + quoted(subfolder) + "' LastError:[1-9][0-9]*");
}

TEST_F(FileOperationsTest, GetFileVersion) {
#ifdef _WIN32
    const fs::path small = test::builtFile(FIXTURE_FOLDER) / "version_fixture_small.dll";
    const fs::path large = test::builtFile(FIXTURE_FOLDER) / "version_fixture_large.dll";
#else
    const fs::path small = folder.path() / "small.bin";
    const fs::path large = folder.path() / "large.bin";
    // Behind an unaligned decoy and a block of another structure version.
    using test::fixedFileInfo;
    writeBytes(small, std::string(70001, 'M') + fixedFileInfo(0x00050006, 0x00070008).substr(0, 16) +
                          std::string(3, '\0') + fixedFileInfo(0x00090008, 0x00070006, 0x00020000) +
                          fixedFileInfo(0x00010002, 0x00030004) + fixedFileInfo(0x00090009, 0x00090009));
    // The block starts at offset 65532, so it lies across the 65536 boundary. Halves above 32767
    // must print unsigned: 0xFFFF8000 gives 65535.32768 and 0x00009C40 gives 0.40000.
    writeBytes(large, std::string(65532, 'M') + fixedFileInfo(0xFFFF8000, 0x00009C40));
#endif
    std::u16string version = u"unchanged";
    ASSERT_TRUE(FileUtils::getFileVersion(u16(small), version));
    EXPECT_EQ(version, u"1.2.3.4");
    ASSERT_TRUE(FileUtils::getFileVersion(u16(large), version));
    EXPECT_EQ(version, u"65535.32768.0.40000");

    const fs::path text = folder.path() / "notes.txt";
    writeBytes(text, "just text, no version here");
    // Neither failure below may touch the output string, so it is set to a marker first.
    version = u"unchanged";
    EXPECT_FALSE(FileUtils::getFileVersion(u16(text), version));
    EXPECT_FALSE(FileUtils::getFileVersion(u16(folder.path() / "missing.dll"), version));
    EXPECT_EQ(version, u"unchanged");
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace wqim
