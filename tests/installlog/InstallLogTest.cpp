// "Install.log" as the library writes it when the host installs no log callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "InstallLogLines.h"
#include "LockHolder.h"
#include "MachineFolders.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "host/InstallLogSink.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"
#include "util/HostText.h"
#include "wqim.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace wqim {
namespace {

using test::count;

// Time stamp, level, process, then the given columns and the message.
std::regex record(const std::string& level, const std::string& columns, const std::string& message) {
    // Level, columns and message are pasted in as regex source, so a caller escapes dots, stars
    // and pipes itself. The process column must be this process's id; the number just before the
    // message may be anything.
    const std::string pid = std::to_string(platform::currentProcessId());
    return std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \| \[)" + level + R"(\] \| )" + pid + " \\| " +
                      columns + R"( \| \d+ \| )" + message);
}

// The columns of the context's own records. The tag column is empty and so shows as two spaces
// between its pipes.
const std::string kContext = R"(WQSetup \| WQIM \| ApplicationContext \|  \| WQIM)";

// Gives a test no open workflow and no Install.log at its start, so that a test can compare the
// whole file line by line.
class InstallLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ending a workflow writes its closing records, so a leftover one is ended before the log
        // is removed. The other way round, its summary could land in the next test's log.
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(logPath(), ignored);  // the Wine prefix keeps it between runs
    }
    // Also ends the workflow of a test that stopped at a failed ASSERT, while the machine folders
    // still exist.
    void TearDown() override { ssim_endWorkflow(); }
    fs::path logPath() const { return folders.programFilesCommon() / "Norvane" / "Installers" / "Install.log"; }

    // As a member it is built before SetUp and destroyed after TearDown, so both can rely on its
    // paths.
    test::MachineFolders folders;
};

// The order of the calls gives the eleven lines: the user action creates the context, which logs
// the START banner and version, the sink adds one warning, and the end adds exit code, summary and
// END banner.
TEST_F(InstallLogTest, WorkflowWritesBannersExitCodeAndSummary) {
    HostRequestRecord action{};
    action.name = hostText(u"install");
    EXPECT_EQ(ssim_UserAction(&action), 1);  // no backend: refused, but the context exists
    // The fifth argument, id7, fills the tag column and the module comes back as the last one. The
    // fourth argument, x, shows up nowhere in the record.
    EXPECT_EQ(installLogSink(WQIM_LEVEL_WARN, hostText(u"WQPIM"), hostText(u"Disk"), hostText(u"x"), hostText(u"id7"), hostText(u"disk %d"), 3), 0);
    EXPECT_EQ(ssim_endWorkflow(), 0);

    // The file starts with the UTF-16 little-endian byte order mark. Searching backwards from
    // position 0 makes rfind a plain test of the prefix.
    EXPECT_EQ(test::fileBytes(logPath()).rfind("\xFF\xFE", 0), 0u);
    const std::vector<std::string> lines = test::utf16Lines(logPath());
    const std::string heading = "-------------------------------------- Summary --------------------------------------";
    // The summary is part of the exit-code record's message, so its lines carry no columns. The
    // block ends in a line break of its own, and with the record's line end this gives the empty
    // line before the END banner.
    const std::vector<std::regex> expected = {
        record("INFO", kContext, R"(\*{25} START Norvane Setup \*{25})"),
        record("INFO", kContext, "Norvane Setup Version: " + std::regex_replace(WQIM_VERSION_STRING, std::regex(R"(\.)"), R"(\.)")),
        record("WARN", R"(WQSetup \| WQPIM \| Disk \| id7 \| WQPIM)", "disk 3"),
        record("INFO", kContext, "Exit Code: 0"),
        std::regex(heading),
        std::regex(R"( - 0 fatal error\(s\), 0 error\(s\), 1 warnings\(s\) )"),
        std::regex(""),
        std::regex("WARN: disk 3"),
        std::regex(std::string(85, '-')),
        std::regex(""),
        record("INFO", kContext, R"(\*{25}  END Norvane Setup  \*{25})"),
    };
    // Fatal, because the loop below indexes lines by the positions of expected.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], expected[i])) << i << ": " << lines[i];
}

// A counted line is kept as its record shows it: the summary repeats no
// secret, and the token rule finds nothing to skip in the summary record.
TEST_F(InstallLogTest, CountedLinesAreKeptAsTheirRecordsShowThem) {
    // A masked element keeps its tags and the text around it, whereas a token replaces the whole
    // message, including the password element in the last case.
    const struct {
        int32_t level;
        const char16_t* message;
        const char* shown;
    } cases[] = {
        {WQIM_LEVEL_FATAL, u"<user>bob</user> a < b & c > d", "<user>****</user> a < b & c > d"},
        {WQIM_LEVEL_ERROR, u"proxy <Proxy-Password>hunter2</Proxy-Password> refused",
         "proxy <Proxy-Password>****</Proxy-Password> refused"},
        {WQIM_LEVEL_WARN, u"retry with eyJhbGciOi.eyJzdWIi.c2ln", "Found access/device token. Log skipped."},
        {WQIM_LEVEL_WARN, u"a token and a <password>pw1</password>: eyJh.eyJz", "Found access/device token. Log skipped."},
    };
    HostRequestRecord action{};
    action.name = hostText(u"install");
    ssim_UserAction(&action);  // no backend: refused, but the context exists
    // The text goes in as the argument of %s, so masking has to work on the formatted message and
    // not just on the format string.
    for (const auto& c : cases)
        installLogSink(c.level, hostText(u"WQPIM"), hostText(u"Disk"), hostText(u""), hostText(u""), hostText(u"%s"),
                       c.message);
    ssim_endWorkflow();

    const std::vector<std::string> lines = test::utf16Lines(logPath());
    bool exitCodeRecord = false;
    for (const std::string& line : lines) {
        // Both token messages contain eyJ, so that one fragment stands for every part of them that
        // starts with it.
        for (const char* secret : {"bob", "hunter2", "pw1", "eyJ"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        // If the token rule had hit the summary record, its message would have been replaced and
        // this first line of it would be gone.
        exitCodeRecord = exitCodeRecord || std::regex_match(line, record("INFO", kContext, "Exit Code: 0"));
    }
    EXPECT_TRUE(exitCodeRecord) << "the summary record is written as it is";
    for (const auto& c : cases) {
        const std::string prefix = c.level == WQIM_LEVEL_FATAL ? "FATAL: " : c.level == WQIM_LEVEL_ERROR ? "ERROR: " : "WARN: ";
        // Compares whole lines. A record has its columns in front, so only an entry of the summary
        // can match here.
        EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + c.shown), lines.end()) << c.shown;
    }
}

// Gives the callback record a progress callback while its other fields stay zero, so no log
// callback is set and the log still goes to Install.log.
int32_t WQIM_CDECL ignoreProgress(const HostProgressNotification*) { return 0; }

// A workflow that starts while another process holds the log's lock waits
// for it once, not for every open and sink; what it logs meanwhile is held
// and reaches the log once the lock is free.
TEST_F(InstallLogTest, StartWhileTheLockIsHeldElsewhereWaitsOnceAndLosesNothing) {
    {
        // Lives to the end of the block, so the lock is held during the start and the sink call
        // and is free again when the workflow ends.
        test::LockHolder holder(test::u16(logPath()));
        HostCallbackRecord callbacks{};
        callbacks.progressCallback = &ignoreProgress;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ssim_startWorkflow(&callbacks), 1);  // no backend here
        // One wait of 2000 ms leaves another 2000 ms for slow machines, while two waits already
        // reach 4000 ms and fail.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * 2000))
            << "one wait of 2000 ms at most";
        installLogSink(WQIM_LEVEL_WARN, hostText(u"WQPIM"), hostText(u"Disk"), hostText(u""), hostText(u""),
                       hostText(u"disk %d"), 3);
    }
    ssim_endWorkflow();
    const std::vector<std::string> lines = test::utf16Lines(logPath());
    // Fatal, because the checks below read the first and the last line.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], record("INFO", kContext, R"(\*{25} START Norvane Setup \*{25})"))) << lines[0];
    const std::regex held = record("WARN", R"(WQSetup \| WQPIM \| Disk \|  \| WQPIM)", "disk 3");
    // Exactly one match: none would mean the held record was lost, two that it was written again
    // once the lock was free.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return std::regex_match(line, held); }), 1);
    EXPECT_TRUE(std::regex_match(lines.back(), record("INFO", kContext, R"(\*{25}  END Norvane Setup  \*{25})")));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WARN: disk 3"), lines.end());
}

void write(InstallLog& log, int32_t level, const char16_t* module, const char16_t* component,
           const char16_t* extra2, const char16_t* format, ...) {
    // writeRecord takes a pointer to the argument list, not the arguments themselves. That lets a
    // caller pass null for a message without arguments, whose text is then written as it stands.
    va_list args;
    va_start(args, format);
    log.writeRecord(level, module, component, extra2, format, &args);
    va_end(args);
}

TEST_F(InstallLogTest, RecordsCarryTheCallersTagsAndKeepTheLastModule) {
    {
        // The inner scope destroys the log before the file is read back.
        InstallLog log(&installLogSink);
        write(log, 30, u"WQPIM", u"Session", u"e2", u"one %s", u"x");
        write(log, 30, nullptr, nullptr, nullptr, u"two");  // module and component stay, tags are empty
        // Nothing is written at level 20, yet the call still sets the remembered module and
        // component: the next one passes a null component and its record shows C.
        write(log, 20, u"M", u"C", u"", u"below the threshold");
        write(log, 70, u"M", nullptr, u"", u"none");
        // With a null argument list the format is not expanded, so %s reaches the file literally.
        log.writeRecord(30, u"M", u"C", u"", u"literal %s", nullptr);
        std::string summary;
        // writeRecord and countLine are separate steps, so the records above leave all three
        // counts at zero.
        log.summary(summary);
        EXPECT_NE(summary.find(" - 0 fatal error(s), 0 error(s), 0 warnings(s) "), std::string::npos)
            << "writing counts nothing";
    }
    const std::vector<std::string> lines = test::utf16Lines(logPath());
    const std::vector<std::regex> expected = {
        record("INFO", R"(WQSetup \| WQPIM \| Session \| e2 \| WQPIM)", "one x"),
        record("INFO", R"(WQSetup \| WQPIM \| Session \|  \| )", "two"),
        record("NONE", R"(WQSetup \| M \| C \|  \| M)", "none"),
        record("INFO", R"(WQSetup \| M \| C \|  \| M)", "literal %s"),
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], expected[i])) << i << ": " << lines[i];
}

TEST_F(InstallLogTest, SummaryListsFatalThenErrorThenWarningLinesAndRetryForgetsErrors) {
    InstallLog log(&installLogSink);
    const std::string heading = "\r\n-------------------------------------- Summary --------------------------------------\r\n";
    const std::string closing = "\r\n" + std::string(85, '-') + "\r\n";
    std::string text = "Exit Code: 0";
    // summary appends to the string it is given, which is how the exit code and the block become
    // one message.
    log.summary(text);
    EXPECT_EQ(text, "Exit Code: 0" + heading + " - 0 fatal error(s), 0 error(s), 0 warnings(s) \r\n" + closing);

    // The levels are counted out of order on purpose: the block sorts them by fatal, error and
    // warning and keeps the order of arrival within a level. Levels 30 and 70 add neither a count
    // nor a line.
    count(log, 50, u"error %d", 1);
    count(log, 40, u"warn");
    count(log, 60, u"fatal %s", u"a");
    count(log, 30, u"info %s", u"not counted");
    count(log, 70, u"none");
    count(log, 60, u"fatal b");
    log.countLine(50, u"literal %s", nullptr);
    text.clear();
    log.summary(text);
    EXPECT_EQ(text, heading + " - 2 fatal error(s), 2 error(s), 1 warnings(s) \r\n" +
                        "\r\nFATAL: fatal a\r\nFATAL: fatal b\r\nERROR: error 1\r\nERROR: literal %s\r\nWARN: warn" +
                        closing);

    // Drops the two error lines together with their count and leaves fatal errors and warnings as
    // they were.
    log.resetErrors();
    text.clear();
    log.summary(text);
    EXPECT_EQ(text, heading + " - 2 fatal error(s), 0 error(s), 1 warnings(s) \r\n" +
                        "\r\nFATAL: fatal a\r\nFATAL: fatal b\r\nWARN: warn" + closing);
}

// Cut where the line and its level still fit one record of the block.
TEST_F(InstallLogTest, CountedMessageIsCutToFitOneRecord) {
    InstallLog log(&installLogSink);
    const std::u16string longText(5000, u'x');
    count(log, 40, u"%s", longText.c_str());
    std::string text;
    log.summary(text);
    const std::size_t kept = SummaryTally::kKeptMessageUnits;
    // The two checks fix the length exactly: a run of kKeptMessageUnits letters ends the line, and
    // no longer run exists anywhere in the block.
    EXPECT_NE(text.find("WARN: " + std::string(kept, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(kept + 1, 'x')), std::string::npos);
}

// A backend that floods the log with warnings: the summary keeps the first
// of them and counts the rest, in Install.log as records of at most the
// limit of a record each and in Summary.htm.
TEST_F(InstallLogTest, AFloodOfCountedLinesGivesABoundedSummaryInRecordsWithinTheLimit) {
    HostRequestRecord action{};
    action.name = hostText(u"install");
    ssim_UserAction(&action);  // no backend: refused, but the context exists
    constexpr int kWarnings = 1000;
    // A thousand messages of about 1510 characters make some 1.5 million bytes, more than the 1
    // MiB allowed below, so the summary cannot pass by keeping them all.
    const std::u16string filler(1500, u'w');
    for (int i = 0; i < kWarnings; ++i)
        installLogSink(WQIM_LEVEL_WARN, hostText(u"WQPIM"), hostText(u"Disk"), hostText(u""), hostText(u""),
                       hostText(u"warning %d %s"), i, filler.c_str());
    std::u16string folder;
    // Written while the workflow whose warnings it counts is still open. The string receives the
    // path of the file itself, which is read further down.
    ApplicationContext::instance().writeSummaryFile(folder);
    ssim_endWorkflow();

    const std::string summaryFile = test::fileBytes(fs::path(unicode::utf16ToUtf8(folder)));
    EXPECT_LT(summaryFile.size(), 1024u * 1024u);
    EXPECT_NE(summaryFile.find(" - 0 fatal error(s), 0 error(s), 1000 warnings(s) "), std::string::npos);
    // The three escaped bytes are the UTF-8 form of the ellipsis that starts the line counting the
    // rest.
    EXPECT_NE(summaryFile.find("\r\nWARN: \xE2\x80\xA6 and "), std::string::npos);

    // Each record's message: its line after the columns and the lines up to
    // the next record.
    const std::regex columns(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \| \[[A-Z]+\] \| (?:[^|]* \| ){7})");
    // Seven columns follow the level: process, WQSetup, module, component, tag, module again and a
    // number. What comes after them is the message.
    std::vector<std::u16string> messages;
    bool rest = false;
    for (const std::string& line : test::utf16Lines(logPath())) {
        std::smatch match;
        // regex_search may match anywhere in the line, so a new record is accepted only where the
        // match starts at its first character.
        if (std::regex_search(line, match, columns) && match.position(0) == 0) {
            // Converted back to UTF-16 because the limit counts UTF-16 units; an ellipsis is one
            // unit but three bytes in UTF-8.
            messages.push_back(unicode::utf8ToUtf16(match.suffix().str()));
        } else if (!messages.empty()) {
            // The line break that split the message is put back, since it takes up two units of
            // the record as well.
            messages.back() += u"\r\n" + unicode::utf8ToUtf16(line);
        }
        rest = rest || std::regex_match(line, std::regex("WARN: \xE2\x80\xA6 and [1-9][0-9]* more"));
    }
    std::size_t longest = 0;
    for (const std::u16string& message : messages)
        longest = std::max(longest, message.size());
    EXPECT_LE(longest, 4094u);
    EXPECT_TRUE(rest) << "the rest counted in Install.log";
}

#ifndef _WIN32
// What the library makes on the machine lets nobody else write, whatever the
// umask of the process that made it, and stays readable as documented: the
// folders 0755, Install.log, its copies and Summary.htm 0644. A folder that
// was there keeps its mode.
TEST_F(InstallLogTest, FoldersAndFilesItMakesAreNotWritableByOthersUnderAnyUmask) {
    const fs::path common = folders.programFilesCommon();
    const fs::path appData = folders.commonAppData();
    // lstat reports on the entry itself and does not follow a link. A missing path gives 0, which
    // none of the expected modes equals, so it fails the check.
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
    };
    // 0000 masks nothing, so loose modes would show, while 0077 would cut a folder asked for as
    // 0755 down to 0700. The expected modes are the same under all three.
    for (const mode_t umask : {mode_t{0000}, mode_t{0022}, mode_t{0077}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << umask);
        std::error_code ignored;
        // Folders that exist keep their mode, so both trees go before each round and the library
        // has to make them under the umask being tested.
        fs::remove_all(common / "Norvane", ignored);
        fs::remove_all(appData / "Norvane", ignored);
        // The umask belongs to the whole process, so the old one is kept and put back before the
        // checks. The loop variable hides the function's name, hence the leading colons.
        const mode_t before = ::umask(umask);
        {
            HostRequestRecord action{};
            action.name = hostText(u"install");
            ssim_UserAction(&action);  // no backend: refused, but the context and its log exist
            std::u16string summary;
            ApplicationContext::instance().writeSummaryFile(summary);
            ssim_endWorkflow();
        }
        ::umask(before);
        EXPECT_EQ(mode(common / "Norvane"), 0755u);
        EXPECT_EQ(mode(common / "Norvane" / "Installers"), 0755u);
        EXPECT_EQ(mode(logPath()), 0644u);
        EXPECT_EQ(mode(appData / "Norvane"), 0755u);
        EXPECT_EQ(mode(appData / "Norvane" / "Installer"), 0755u);
        EXPECT_EQ(mode(appData / "Norvane" / "Installer" / "Summary.htm"), 0644u);
    }
    // The administrator's folder as it was laid out.
    std::error_code ignored;
    fs::remove_all(common / "Norvane", ignored);
    // The mode is set by a separate chmod, which the umask does not reduce, so the folder is
    // exactly 0775 before the library sees it.
    fs::create_directories(common / "Norvane" / "Installers");
    ::chmod((common / "Norvane" / "Installers").c_str(), 0775);
    // Creating the context is enough here, as no action is needed for the library to meet the
    // existing folder.
    ApplicationContext::instance();
    ssim_endWorkflow();
    EXPECT_EQ(mode(common / "Norvane" / "Installers"), 0775u);
}
#endif

// Processes and threads writing at once: four of each.
constexpr int kWriterProcesses = 4;
constexpr int kWriterThreads = 4;
// Together 4 * 4 * 5000 = 80000 records, each of which must turn up exactly once.
constexpr int kRecordsPerThread = 5000;
// Must stay equal to the suite and name of the test below, which the parent starts in its child
// processes. The DISABLED_ prefix keeps that test out of an ordinary run.
const char kWriterChild[] = "InstallLogWriters.DISABLED_WriteRecords";
const char kWriterVariable[] = "WQIM_INSTALL_LOG_WRITER";

// "writer P-T record N " and a filler to 120 characters: every record its own.
std::string writerMessage(int process, int thread, int record) {
    std::string text = "writer " + std::to_string(process) + "-" + std::to_string(thread) + " record " +
                       std::to_string(record) + " ";
    // The longest prefix, such as "writer 3-2 record 4999 ", has 23 characters, so this pads with
    // dots and never cuts.
    text.resize(120, '.');
    return text;
}

// Run in a child, in the machine folders of its parent.
TEST(InstallLogWriters, DISABLED_WriteRecords) {
    const char* process = std::getenv(kWriterVariable);
    // Stops a run without a parent here, before atoi would be given a null pointer.
    ASSERT_NE(process, nullptr);
    // Created before the threads start, so they share one context and do not race to make it.
    ApplicationContext::instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriterThreads; ++t) {
        // The thread number is copied, since t changes while earlier threads are running, and the
        // process number is parsed here before the thread starts.
        threads.emplace_back([t, p = std::atoi(process)] {
            for (int i = 0; i < kRecordsPerThread; ++i) {
                const std::u16string message = unicode::utf8ToUtf16(writerMessage(p, t, i));
                installLogSink(WQIM_LEVEL_INFO, hostText(u"WQPIM"), hostText(u"Writer"), hostText(u""),
                               hostText(u""), hostText(u"%s"), hostText(message));
            }
        });
    }
    // All writers are joined before the context is destroyed, so none logs into one that is going
    // away.
    for (std::thread& thread : threads)
        thread.join();
    ApplicationContext::destroy();
}

TEST_F(InstallLogTest, ProcessesAndThreadsWritingAtOnceLoseTearAndRepeatNoRecord) {
    const fs::path folder = logPath().parent_path();
    // SetUp removes just the log file, so the folder may be missing, and the marker file below
    // needs it.
    fs::create_directories(folder);
    // Copies of a size rotation stay, so that every record can be found.
    const fs::path keepLogs = folder / "vrt.trace";
    // The temporary stream closes at the end of the statement, so the marker is complete before
    // the first child starts.
    std::ofstream(keepLogs) << "keeplogs";
    {
        std::vector<std::unique_ptr<test::ChildProcess>> children;
        // All children are started before the first wait; waiting inside this loop would run them
        // one after another and test no contention.
        for (int p = 0; p < kWriterProcesses; ++p)
            children.push_back(std::make_unique<test::ChildProcess>(kWriterChild, kWriterVariable, std::to_string(p)));
        for (auto& child : children)
            EXPECT_EQ(child->wait(), 0);
    }
    std::vector<std::string> lines;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Takes the live log and the copies that rotation left, whose names start with "Install "
        // and end in .log.
        if (name == "Install.log" || (name.rfind("Install ", 0) == 0 && entry.path().extension() == ".log"))
            files.push_back(entry.path());
    }
    for (const fs::path& file : files) {
        // A copy is a full log file too, so the byte order mark is expected in every one of them.
        EXPECT_EQ(test::fileBytes(file).substr(0, 2), "\xFF\xFE") << file;
        const std::vector<std::string> more = test::utf16Lines(file);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    std::vector<int> seen(kWriterProcesses * kWriterThreads * kRecordsPerThread, 0);
    const std::regex layout(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \| \[INFO\] \| \d+ \| WQSetup \| WQPIM \| )"
                            R"(Writer \|  \| WQPIM \| \d+ \| writer (\d)-(\d) record (\d+) \.*)");
    int torn = 0;
    for (const std::string& line : lines) {
        // Skips banners and other records. A record torn so badly that this word is gone is
        // skipped too, but then shows up below as lost.
        if (line.find("writer ") == std::string::npos)
            continue;
        std::smatch match;
        if (!std::regex_match(line, match, layout)) {
            ++torn;
            continue;
        }
        const int p = std::stoi(match[1]), t = std::stoi(match[2]), i = std::stoi(match[3]);
        // The search is case-sensitive, so it passes over the component column Writer and finds
        // the start of the message.
        const std::size_t message = line.find("writer ");
        if (p >= kWriterProcesses || t >= kWriterThreads || i >= kRecordsPerThread ||
            line.substr(message) != writerMessage(p, t, i)) {
            ++torn;
            continue;
        }
        // One slot per record: process 1, thread 2, record 7 is (1 * 4 + 2) * 5000 + 7 = 30007.
        // The range checks above keep the index inside the vector.
        ++seen[(p * kWriterThreads + t) * kRecordsPerThread + i];
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << "records lost";
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 1; }), 0) << "records written twice";
    std::error_code ignored;
    // The marker and the copies go as well, because SetUp removes only Install.log and they would
    // otherwise stay for later tests wherever the folder is kept.
    fs::remove(keepLogs, ignored);
    for (const fs::path& file : files)
        fs::remove(file, ignored);
}

} // namespace
} // namespace wqim
