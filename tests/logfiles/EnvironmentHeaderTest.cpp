/*
 * Checks the header of system facts that goes at the top of a log: how the Windows version is
 * found and named, which lines the header holds, and how two headers merge. The version is found
 * by asking a yes-or-no probe, which the tests replace with one that answers from a global.
 * Building the header also looks for an installed main application, so that test first removes it
 * and later puts a fixture in its place. Entries are kept sorted by label, and the expected lines
 * rely on that order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "Files.h"
#include "MachineFolders.h"
#include "logfiles/EnvironmentHeader.h"
#include "logfiles/UiLanguage.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;
using wqim::test::u16;

// The probe's signature has no room for the pretended system, so it is read from here and must be
// set before osVersion is called.
OsVersion reported;

// The system's version test: at least the asked version, compared as
// major, then minor, then service pack.
bool fakeProbe(uint32_t major, uint32_t minor, uint32_t servicePack) {
    // Tuples compare from the left: 6.1.1 passes a probe for 6.0.2, because the minor version
    // decides before the service pack is looked at.
    return std::tie(reported.major, reported.minor, reported.servicePack) >= std::tie(major, minor, servicePack);
}

TEST(EnvironmentHeaderTest, VersionNameAndTextFromProbing) {
    // A number is settled by the first probe that fails. Where every probe passes nothing is
    // settled and the number stays 0, as the last rows show.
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
    // Outside Windows the bytes alone will do: a filler, then the version block. Each half of a
    // word is one number, so 0x00010002 and 0x00030004 read as 1.2.3.4.
    wqim::test::writeBytes(folder / "Skyline Suite.exe",
                           std::string(64, 'M') + wqim::test::fixedFileInfo(0x00010002, 0x00030004));
#endif
}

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
    // An application left by an earlier run would add an "NSS Version: " entry to the first
    // header.
    fs::remove_all(suite, ignored);

    EnvironmentHeader header = makeEnvironmentHeader();
    const std::u16string asterisks(78, u'*');
    EXPECT_EQ(header.topLine, asterisks);
    EXPECT_EQ(header.bottomLine, asterisks);
    EXPECT_EQ(labels(header), (std::vector<std::u16string>{u"Bit: ", u"OS Build Version: ", u"OS Locale: ",
                                                            u"OS Name: ", u"OS Version: "}));
    // Indexing inserts an empty entry for a missing label, so the labels are compared before this.
    EXPECT_EQ(header.entries[u"OS Locale: "], uiLanguage());
    const int bitness = processBitness();
    EXPECT_TRUE(bitness == 32 || bitness == 64);
    EXPECT_EQ(header.entries[u"Bit: "], bitness == 64 ? u"64" : u"32");
    EXPECT_EQ(header.entries[u"OS Version: "], osVersionText(osVersion()));

    installMainApplication(machine);
    header = makeEnvironmentHeader();
    fs::remove_all(suite, ignored);
    EXPECT_EQ(header.entries[u"NSS Version: "], u"1.2.3.4");
    EXPECT_EQ(environmentHeaderLines(header)[2], u"NSS Version: 1.2.3.4");
}

TEST(EnvironmentHeaderTest, LinesInLabelOrderAndMerging) {
    EnvironmentHeader stored;
    stored.topLine = u"top";
    stored.entries = {{u"OS Name: ", u"Windows 10"}, {u"Bit: ", u"32"}, {u"NSS Version: ", u"1.0.0.0"}};
    stored.bottomLine = u"bottom";
    EXPECT_EQ(environmentHeaderLines(stored),
              (std::vector<std::u16string>{u"top", u"Bit: 32", u"NSS Version: 1.0.0.0", u"OS Name: Windows 10",
                                           u"bottom"}));

    EnvironmentHeader extra;
    extra.entries = {{u"Bit: ", u"64"}, {u"Disk: ", u"90%"}};
    // An existing label takes the new value, a new label is added, and the empty top and bottom
    // lines of the second header replace nothing.
    mergeEnvironmentHeader(stored, extra);
    EXPECT_EQ(environmentHeaderLines(stored),
              (std::vector<std::u16string>{u"top", u"Bit: 64", u"Disk: 90%", u"NSS Version: 1.0.0.0",
                                           u"OS Name: Windows 10", u"bottom"}));

    extra.topLine = u"new top";
    extra.entries.clear();
    mergeEnvironmentHeader(stored, extra);
    EXPECT_EQ(stored.topLine, u"new top");
    EXPECT_EQ(stored.bottomLine, u"bottom");

    // An empty header gives no lines at all, not two blank ones.
    EXPECT_TRUE(environmentHeaderLines(EnvironmentHeader{}).empty());
}

} // namespace
} // namespace mira
