// "Summary.htm": where it goes and what it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Files.h"
#include "InstallLogLines.h"
#include "MachineFolders.h"
#include "RecordingLog.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "platform/FaultInjection.h"
#include "wqim.h"

namespace fs = std::filesystem;

namespace wqim {
namespace {

using test::count;

// The tests compare whole files byte for byte, so a changed dash count here or in the closing rule
// fails them.
const std::string kHeading = "-------------------------------------- Summary --------------------------------------";
const std::string kClosing(85, '-');

class SummaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        // The folder goes too, not just the file: a leftover Summary.htm could pass for a fresh
        // one, and the folder's creation is logged only when it is missing. The error code keeps a
        // folder that is not there from throwing.
        fs::remove_all(folders.commonAppData() / "Norvane" / "Installer", ignored);
        wqimSetLoggerFnPtr(test::RecordingLog::callback());
    }
    void TearDown() override {
        // The workflow ends first while the recorder still takes its records. gtest runs TearDown
        // before it destroys the fixture's members, so the callback is unset while the recorder
        // still exists.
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
    // The string goes in as the wanted folder and comes back as the full path of the file. Left
    // empty, it selects the common folder.
    ApplicationContext::instance().writeSummaryFile(folder);

    EXPECT_EQ(folder, test::u16(summaryPath()));
    // Each counted line brings its own leading line break. With none counted, the break after the
    // counts and the one before the closing rule leave a single blank line.
    EXPECT_EQ(test::fileBytes(summaryPath()), "<PRE>Exit Code: 0\r\n" + kHeading + "\r\n - 0 fatal error(s), 0 error(s), 0 warnings(s) \r\n\r\n" +
                                            kClosing + "\r\n</PRE>");
}

TEST_F(SummaryFileTest, CountedLinesFollowTheCountsInOrder) {
    ApplicationContext& context = ApplicationContext::instance();
    context.setExitCode(1603);
    // The levels are mixed on purpose: 60 is fatal, 50 error, 40 warning, and 30 is not counted.
    // The file groups them by severity, fatal first, and keeps the order of counting within a
    // group.
    count(context.installLog(), 40, u"disk %d", 3);
    count(context.installLog(), 60, u"first fatal");
    count(context.installLog(), 50, u"an error: %s", u"caf\u00e9");
    count(context.installLog(), 30, u"not counted");
    count(context.installLog(), 60, u"second fatal");

    // A single dot selects the common folder just as an empty string does.
    std::u16string folder = u".";
    context.writeSummaryFile(folder);
    EXPECT_EQ(test::fileBytes(summaryPath()),
              "<PRE>Exit Code: 1603\r\n" + kHeading + "\r\n - 2 fatal error(s), 1 error(s), 1 warnings(s) \r\n" +
                  "\r\nFATAL: first fatal\r\nFATAL: second fatal\r\nERROR: an error: caf\xC3\xA9\r\nWARN: disk 3" +
                  "\r\n" + kClosing + "\r\n</PRE>");
}

// The host shows the file in a browser control: counted lines carry no
// secret and stay text inside the one <PRE> element.
TEST_F(SummaryFileTest, CountedLinesAreMaskedAndEscaped) {
    // Masking has to come before escaping: once the angle brackets are entities, the password
    // element can no longer be recognised. An ampersand is escaped even where it already starts an
    // entity, so "&amp;" becomes "&amp;amp;" and the browser shows the text as it was logged.
    const struct {
        const char16_t* message;
        const char* shown;
    } cases[] = {
        {u"proxy <password>hunter2</password>", "proxy &lt;password&gt;****&lt;/password&gt;"},
        {u"sent eyJhbGciOi.eyJzdWIi.c2ln", "Found access/device token. Log skipped."},
        {u"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {u"</PRE><img src=x onerror=alert(1)>", "&lt;/PRE&gt;&lt;img src=x onerror=alert(1)&gt;"},
        {u"a & b &amp; c", "a &amp; b &amp;amp; c"},
    };
    ApplicationContext& context = ApplicationContext::instance();
    std::string lines;
    for (const auto& c : cases) {
        // The message is an argument and not the format, so the rules must act on the finished
        // text.
        count(context.installLog(), 50, u"%s", c.message);
        lines += "\r\nERROR: " + std::string(c.shown);
    }
    std::u16string folder;
    context.writeSummaryFile(folder);
    EXPECT_EQ(test::fileBytes(summaryPath()), "<PRE>Exit Code: 0\r\n" + kHeading + "\r\n - 0 fatal error(s), 5 error(s), 0 warnings(s) \r\n" +
                                            lines + "\r\n" + kClosing + "\r\n</PRE>");
}

// Final events on several threads at once: every write succeeds, and a
// reader meanwhile finds the whole old file or the whole new one.
TEST_F(SummaryFileTest, WritesAtOnceAllSucceedAndAReaderNeverSeesACutFile) {
    ApplicationContext& context = ApplicationContext::instance();
    // Some 40 bytes a line make a file of about 8 KB, whose closing tag is far from its opening
    // one.
    for (int i = 0; i < 200; ++i)
        count(context.installLog(), 40, u"warning %d with some length to it", i);
    std::u16string folder;
    context.writeSummaryFile(folder);
    std::atomic<bool> writing{true};
    std::atomic<int> cut{0};
    std::thread reader([&] {
        while (writing) {
            // Windows refuses a reader while the file is being replaced:
            // the reader comes back, as a browser would.
            std::ifstream in(summaryPath(), std::ios::binary);
            if (!in.is_open())
                continue;
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // An empty file fails the first test and counts as cut. The size test must stand
            // before substr, because size() - 6 would wrap around for a shorter text.
            if (content.rfind("<PRE>", 0) != 0 || content.size() < 6 || content.substr(content.size() - 6) != "</PRE>")
                ++cut;
            // Closed before the pause, as the stream would otherwise stay open through it and hold
            // up the writers on Windows.
            in.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a browser lets go now and then
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&context] {
            for (int i = 0; i < 10; ++i) {
                // Each call writes the path back into its argument, so the threads must not share
                // one string.
                std::u16string ignored;
                context.writeSummaryFile(ignored);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // Cleared only after the last writer is joined, so the reader runs for as long as anything is
    // written.
    writing = false;
    reader.join();
    EXPECT_EQ(cut, 0);
    // The message after << is evaluated only when the check fails, and then the list has an
    // element 0.
    EXPECT_TRUE(log.linesContaining(u"Failed").empty()) << test::utf8(log.linesContaining(u"Failed")[0].message);
    EXPECT_EQ(std::distance(fs::directory_iterator(summaryPath().parent_path()), fs::directory_iterator()), 1)
        << "nothing left beside the file";
}

// A write that cannot be finished leaves the previous file as it was.
TEST_F(SummaryFileTest, FailedWriteLeavesThePreviousFileWhole) {
    const struct {
        platform::FaultCall call;
        const char16_t* logged;
    } cases[] = {
        {platform::FaultCall::kFileCreate, u"Failed to create file at path :"},
        {platform::FaultCall::kFileWrite, u"Failed to write in file ERROR_VAL:"},
        {platform::FaultCall::kFileMove, u"Failed to create file at path :"},
    };
    ApplicationContext& context = ApplicationContext::instance();
    std::u16string folder;
    context.writeSummaryFile(folder);
    const std::string before = test::fileBytes(summaryPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(test::utf8(c.logged));
        log.clear();
        // One more fatal line per case makes the new content differ from the old. Without it,
        // equal bytes would not show that the old file had stayed.
        count(context.installLog(), 60, u"not in the old file");
        platform::injectFault(c.call, 0, 1);
        // The last call left the full file path here, and passed again it would be taken for a
        // given folder.
        folder.clear();
        context.writeSummaryFile(folder);
        // Cleared before the checks, so that no fault is left for the calls that follow.
        platform::clearFaults();
        EXPECT_EQ(test::fileBytes(summaryPath()), before);
        // An ASSERT, since the next line reads element 0.
        ASSERT_EQ(log.linesContaining(c.logged).size(), 1u);
        EXPECT_EQ(log.linesContaining(c.logged)[0].level, 50);
        EXPECT_EQ(std::distance(fs::directory_iterator(summaryPath().parent_path()), fs::directory_iterator()), 1);
    }
    folder.clear();
    context.writeSummaryFile(folder);
    // The three fatal lines counted during the failed writes are still in the log, and the next
    // good write brings them all.
    EXPECT_NE(test::fileBytes(summaryPath()).find(" - 3 fatal error(s)"), std::string::npos);
}

TEST_F(SummaryFileTest, MissingFolderIsCreatedAndAnnouncedOnce) {
    ApplicationContext& context = ApplicationContext::instance();
    std::u16string first, second;
    context.writeSummaryFile(first);
    // The second call starts from an empty string again and finds the folder in place, so it logs
    // nothing about it.
    context.writeSummaryFile(second);

    const auto lines = log.linesContaining(u"Creating Installer folder at common location: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              u"Creating Installer folder at common location: " + test::u16(summaryPath().parent_path()));
    EXPECT_EQ(lines[0].level, 30);
    EXPECT_EQ(lines[0].component, u"ApplicationContext");
    EXPECT_TRUE(fs::is_regular_file(summaryPath()));
}

// The folders the library makes for the file are its own, as Install.log's
// are: a link put in place of one takes neither the file nor its move
// elsewhere (they went where the link led), and the refusal is an error.
TEST_F(SummaryFileTest, LinkInPlaceOfAFolderItMakesIsRefused) {
    const fs::path maker = folders.commonAppData() / "Norvane";
    std::vector<fs::path> linked = {maker / "Installer"};
#ifndef _WIN32
    linked.push_back(maker);
#endif
    for (const fs::path& link : linked) {
        SCOPED_TRACE(link.string());
        test::TempFolder elsewhere;
        if (link != maker)
            fs::create_directories(elsewhere.path() / "Installer");
        fs::create_directories(maker);
        fs::remove_all(link);
        std::error_code error;
        fs::create_directory_symlink(link == maker ? elsewhere.path() : elsewhere.path() / "Installer", link, error);
        if (error)
            GTEST_SKIP() << "no links here";
        log.clear();
        std::u16string folder;
        ApplicationContext::instance().writeSummaryFile(folder);
        EXPECT_EQ(folder, test::u16(summaryPath())) << "the host is still handed the path";
        EXPECT_TRUE(fs::is_empty(elsewhere.path() / (link == maker ? "" : "Installer"))) << "nothing made there";
        const auto lines = log.linesContaining(u"Refusing the summary folder ");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 50);
        fs::remove(link);
    }
}

TEST_F(SummaryFileTest, GivenFolderIsUsedAsItIs) {
    test::TempFolder target;
    std::u16string folder = test::u16(target.path());
    ApplicationContext::instance().writeSummaryFile(folder);
    // Only the file name is appended to a given folder, and the common folder is not announced.
    EXPECT_EQ(folder, test::u16(target.path() / "Summary.htm"));
    EXPECT_TRUE(fs::is_regular_file(target.path() / "Summary.htm"));
    EXPECT_TRUE(log.linesContaining(u"Creating Installer folder").empty());
}

} // namespace
} // namespace wqim
