/*
 * Checks how the environment header is put together: the operating system's name and version from
 * yes/no probes, the labelled entries, the main application's version read from its file, and the
 * merging and printing of headers. The version test sets a shared global that its fake probe
 * answers from, so the global must be set before each lookup. The tests of the built header plant
 * or remove an application file under the test's program folder, build a header, and look for the
 * "NSS Version: " entry. The last test works on headers filled by hand and needs no machine
 * folders.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Files.h"
#include "MachineFolders.h"
#include "logfiles/EnvironmentHeader.h"
#include "logfiles/UiLanguage.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::test::u16;

// The system that fakeProbe pretends to run on. It is shared state: a test assigns it before it
// calls osVersion with that probe.
OsVersion reported;

// The system's version test: at least the asked version, compared as
// major, then minor, then service pack.
bool fakeProbe(uint32_t major, uint32_t minor, uint32_t servicePack) {
    // Tuples compare from left to right, so a later number counts only when the earlier ones are
    // equal: 6.1.1 passes a probe for 6.0.2, while 5.1.3 fails one for 5.2.0.
    return std::tie(reported.major, reported.minor, reported.servicePack) >= std::tie(major, minor, servicePack);
}

// Name and text are checked apart, since they can differ in what they know: 6.4.0 has no name but
// its numbers still print.
TEST(EnvironmentHeaderTest, VersionNameAndTextFromProbing) {
    const struct {
        OsVersion system;
        const char16_t* name;
        const char16_t* text;
    } cases[] = {
        {{10, 0, 0}, u"Windows 10", u"10.0.0"},
        {{6, 2, 0}, u"Windows 8", u"6.2.0"},
        {{6, 3, 0}, u"Windows 8.1", u"6.3.0"},
        {{6, 1, 1}, u"Windows 7", u"6.1.1"},
        {{6, 0, 2}, u"Windows Vista", u"6.0.2"},
        {{5, 1, 3}, u"Windows XP", u"5.1.3"},
        {{5, 2, 0}, u"Windows XP", u"5.2.0"},
        {{5, 0, 4}, u"Windows 2000", u"5.0.4"},
        {{4, 0, 6}, u"Windows 95", u"4.0.6"},
        {{6, 4, 0}, u"UNKNOWN", u"6.4.0"},
        {{3, 51, 0}, u"UNKNOWN", u"3.0.0"},     // below the first probe: minor probes of 3 all pass
        {{10, 12, 0}, u"Windows 10", u"10.0.0"}, // every minor probe passes: minor stays 0
        {{15, 0, 0}, u"UNKNOWN", u"0.0.0"},      // every major probe passes: major stays 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wqim::unicode::utf16ToUtf8(c.text));
        reported = c.system;
        const OsVersion found = osVersion(fakeProbe);
        EXPECT_EQ(osName(found), c.name);
        EXPECT_EQ(osVersionText(found), c.text);
    }
    // Rows the probes never yield, since they stop at minor 8.
    EXPECT_EQ(osName({4, 10, 0}), u"Windows 98");
    EXPECT_EQ(osName({4, 90, 0}), u"Windows ME");
}

// The main application of the suite, carrying the version 1.2.3.4.
void installMainApplication(const wqim::test::MachineFolders& machine) {
    const fs::path folder = machine.programFiles() / "Norvane" / "Norvane Skyline Suite" / "NSS";
    fs::create_directories(folder);
#ifdef _WIN32
    fs::copy_file(wqim::test::builtFile(FIXTURE_FOLDER "/version_fixture_small.dll"), folder / "Skyline Suite.exe",
                  fs::copy_options::overwrite_existing);
#else
    // Each 32-bit value packs two parts of the version, high half first: 0x00010002 is 1.2 and
    // 0x00030004 is 3.4, together 1.2.3.4.
    wqim::test::writeBytes(folder / "Skyline Suite.exe",
                           std::string(64, 'M') + wqim::test::fixedFileInfo(0x00010002, 0x00030004));
#endif
}

// Keeps the order in which the entries iterate, so comparing the result checks the order of the
// labels as well as their presence.
std::vector<std::u16string> labels(const EnvironmentHeader& header) {
    std::vector<std::u16string> result;
    for (const auto& entry : header.entries)
        result.push_back(entry.first);
    return result;
}

TEST(EnvironmentHeaderTest, BuiltHeaderWithAndWithoutMainApplication) {
    wqim::test::MachineFolders machine;
    const fs::path suite = machine.programFiles() / "Norvane" / "Norvane Skyline Suite";
    std::error_code ignored;
    // An application left in place would add a sixth label to the header and fail the first list
    // below.
    fs::remove_all(suite, ignored);

    EnvironmentHeader header = makeEnvironmentHeader();
    const std::u16string asterisks(78, u'*');
    EXPECT_EQ(header.topLine, asterisks);
    EXPECT_EQ(header.bottomLine, asterisks);
    EXPECT_EQ(labels(header), (std::vector<std::u16string>{u"Bit: ", u"OS Build Version: ", u"OS Locale: ",
                                                            u"OS Name: ", u"OS Version: "}));
    EXPECT_EQ(header.entries[u"OS Locale: "], uiLanguage());
    const int bitness = processBitness();
    EXPECT_TRUE(bitness == 32 || bitness == 64);
    EXPECT_EQ(header.entries[u"Bit: "], bitness == 64 ? u"64" : u"32");
    EXPECT_EQ(header.entries[u"OS Version: "], osVersionText(osVersion()));

    installMainApplication(machine);
    header = makeEnvironmentHeader();
    // The header already holds its strings, so the folder can go before the checks, and a failed
    // expectation leaves nothing behind.
    fs::remove_all(suite, ignored);
    EXPECT_EQ(header.entries[u"NSS Version: "], u"1.2.3.4");
    // Index 2 follows from label order: the top line is 0, "Bit: " is 1, and "NSS Version: " sorts
    // before the "OS" labels.
    EXPECT_EQ(environmentHeaderLines(header)[2], u"NSS Version: 1.2.3.4");
}

// The application's file is read like the language file: a regular file,
// not through a link, never waiting, up to a bound; anything else leaves
// the version out, and no start hangs on it.
TEST(EnvironmentHeaderTest, MainApplicationOnlyAsARegularFile) {
    wqim::test::MachineFolders machine;
    const fs::path folder = machine.programFiles() / "Norvane" / "Norvane Skyline Suite" / "NSS";
    const fs::path file = folder / "Skyline Suite.exe";
    const std::string block = std::string(64, 'M') + wqim::test::fixedFileInfo(0x00010002, 0x00030004);
    const struct {
        const char* what;
        void (*plant)(const fs::path& file, const std::string& block);
    } cases[] = {
        {"a folder", [](const fs::path& f, const std::string&) { fs::create_directory(f); }},
#ifndef _WIN32
        {"a link to a file with a version", [](const fs::path& f, const std::string& b) {
             wqim::test::writeBytes(f.parent_path() / "elsewhere.exe", b);
             fs::create_symlink(f.parent_path() / "elsewhere.exe", f);
         }},
        {"a link to /dev/zero", [](const fs::path& f, const std::string&) { fs::create_symlink("/dev/zero", f); }},
        {"a pipe whose writer sends a version", [](const fs::path& f, const std::string&) {
             // A failed ASSERT returns from this lambda only. The test goes on, and the loop
             // starts no writer because it finds no pipe.
             ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
         }},
        // Sparse: a reader that reads it through takes seconds at every start.
        {"8 GiB with the version at the end", [](const fs::path& f, const std::string& b) {
             wqim::test::writeBytes(f, "MZ");
             // Extends the file to 8 GiB less the block, so that appending the block ends it at
             // exactly 8 GiB.
             fs::resize_file(f, (std::uintmax_t{8} << 30) - b.size());
             std::ofstream(f, std::ios::binary | std::ios::app) << b;
         }},
#endif
    };
#ifndef _WIN32
    // By default SIGPIPE would end the whole test process; ignored, it lets the write merely fail.
    std::signal(SIGPIPE, SIG_IGN);  // the pipe's writer after the reader is gone
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(folder);
        c.plant(file, block);
#ifndef _WIN32
        // A reader that waits on the pipe gets the version from its writer.
        std::thread writer;
        // symlink_status looks at the entry itself, so the link cases are not followed here.
        if (fs::is_fifo(fs::symlink_status(file))) {
            writer = std::thread([&file, &block] {
                // Opening a pipe for writing blocks until some reader opens it, hence the separate
                // thread.
                const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    (void)!::write(fd, block.data(), block.size());
                    ::close(fd);
                }
            });
        }
#endif
        const EnvironmentHeader header = makeEnvironmentHeader();
        EXPECT_EQ(header.entries.count(u"NSS Version: "), 0u);
#ifndef _WIN32
        if (writer.joinable()) {
            // Lets a writer still waiting for a reader go.
            const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // The read end stays open until the join: a writer that reaches its open late still
            // finds a reader, where an earlier close could leave it, and this join, waiting for
            // good.
            writer.join();
            if (fd >= 0)
                ::close(fd);
        }
#endif
        // Removes links themselves, not what they point to, and takes elsewhere.exe along, so the
        // next case starts with an empty folder.
        fs::remove_all(folder);
    }
    installMainApplication(machine);
    // The counterpart to the cases above: the same path does yield a version, so its absence there
    // comes from the kind of file planted.
    EXPECT_EQ(makeEnvironmentHeader().entries[u"NSS Version: "], u"1.2.3.4") << "a regular file";
    fs::remove_all(folder);
}

TEST(EnvironmentHeaderTest, LinesInLabelOrderAndMerging) {
    EnvironmentHeader stored;
    stored.topLine = u"top";
    // Given out of order on purpose; the lines must come out sorted by label.
    stored.entries = {{u"OS Name: ", u"Windows 10"}, {u"Bit: ", u"32"}, {u"NSS Version: ", u"1.0.0.0"}};
    stored.bottomLine = u"bottom";
    EXPECT_EQ(environmentHeaderLines(stored),
              (std::vector<std::u16string>{u"top", u"Bit: 32", u"NSS Version: 1.0.0.0", u"OS Name: Windows 10",
                                           u"bottom"}));

    EnvironmentHeader extra;
    extra.entries = {{u"Bit: ", u"64"}, {u"Disk: ", u"90%"}};
    // The extra header wins where both have a label, so "Bit: " turns from 32 to 64; "Disk: " is
    // added, and its empty top and bottom lines leave the stored ones alone.
    mergeEnvironmentHeader(stored, extra);
    EXPECT_EQ(environmentHeaderLines(stored),
              (std::vector<std::u16string>{u"top", u"Bit: 64", u"Disk: 90%", u"NSS Version: 1.0.0.0",
                                           u"OS Name: Windows 10", u"bottom"}));

    extra.topLine = u"new top";
    extra.entries.clear();
    mergeEnvironmentHeader(stored, extra);
    EXPECT_EQ(stored.topLine, u"new top");
    EXPECT_EQ(stored.bottomLine, u"bottom");

    // Empty top and bottom lines are left out, not printed as blank lines.
    EXPECT_TRUE(environmentHeaderLines(EnvironmentHeader{}).empty());
}

} // namespace
} // namespace mira
