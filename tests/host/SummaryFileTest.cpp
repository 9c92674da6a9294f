// "Summary.htm": where it goes and what it holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "Files.h"
#include "InstallLogLines.h"
#include "MachineFolders.h"
#include "RecordingLog.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "wqim.h"

namespace fs = std::filesystem;

namespace wqim {
namespace {

using test::count;

const std::string kHeading = "-------------------------------------- Summary --------------------------------------";
const std::string kClosing(85, '-');

class SummaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        fs::remove_all(folders.commonAppData() / "Norvane" / "Installer", ignored);
        wqimSetLoggerFnPtr(test::RecordingLog::callback());
    }
    void TearDown() override {
        ssim_endWorkflow();
        wqimSetLoggerFnPtr(nullptr);
        ssim_endWorkflow();
    }
    fs::path summaryPath() const { return folders.commonAppData() / "Norvane" / "Installer" / "Summary.htm"; }

    test::MachineFolders folders;
    test::RecordingLog log;
};

TEST_F(SummaryFileTest, CleanRunHoldsTheExitCodeAndAnEmptySummary) {
    std::u16string folder;
    ApplicationContext::instance().writeSummaryFile(folder);

    EXPECT_EQ(folder, test::u16(summaryPath()));
    EXPECT_EQ(test::fileBytes(summaryPath()), "<PRE>Exit Code: 0\r\n" + kHeading + "\r\n - 0 fatal error(s), 0 error(s), 0 warnings(s) \r\n\r\n" +
                                            kClosing + "\r\n</PRE>");
}

TEST_F(SummaryFileTest, CountedLinesFollowTheCountsInOrder) {
    ApplicationContext& context = ApplicationContext::instance();
    context.setExitCode(1603);
    count(context.installLog(), 40, u"disk %d", 3);
    count(context.installLog(), 60, u"first fatal");
    count(context.installLog(), 50, u"an error: %s", u"caf\u00e9");
    count(context.installLog(), 30, u"not counted");
    count(context.installLog(), 60, u"second fatal");

    std::u16string folder = u".";
    context.writeSummaryFile(folder);
    EXPECT_EQ(test::fileBytes(summaryPath()),
              "<PRE>Exit Code: 1603\r\n" + kHeading + "\r\n - 2 fatal error(s), 1 error(s), 1 warnings(s) \r\n" +
                  "\r\nFATAL: first fatal\r\nFATAL: second fatal\r\nERROR: an error: caf\xC3\xA9\r\nWARN: disk 3" +
                  "\r\n" + kClosing + "\r\n</PRE>");
}

TEST_F(SummaryFileTest, MissingFolderIsCreatedAndAnnouncedOnce) {
    ApplicationContext& context = ApplicationContext::instance();
    std::u16string first, second;
    context.writeSummaryFile(first);
    context.writeSummaryFile(second);

    const auto lines = log.linesContaining(u"Creating Installer folder at common location: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              u"Creating Installer folder at common location: " + test::u16(summaryPath().parent_path()));
    EXPECT_EQ(lines[0].level, 30);
    EXPECT_EQ(lines[0].component, u"ApplicationContext");
    EXPECT_TRUE(fs::is_regular_file(summaryPath()));
}

TEST_F(SummaryFileTest, GivenFolderIsUsedAsItIs) {
    test::TempFolder target;
    std::u16string folder = test::u16(target.path());
    ApplicationContext::instance().writeSummaryFile(folder);
    EXPECT_EQ(folder, test::u16(target.path() / "Summary.htm"));
    EXPECT_TRUE(fs::is_regular_file(target.path() / "Summary.htm"));
    EXPECT_TRUE(log.linesContaining(u"Creating Installer folder").empty());
}

} // namespace
} // namespace wqim
