// A workflow as a host runs it, with one platform call failing on the way:
// each failure has its documented result, and the workflow still ends with
// a correct summary and a final notification that carries the summary path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "LogText.h"
#include "MachineFolders.h"
#include "host/ApplicationContext.h"
#include "host/BackendProgress.h"
#include "host/InstallLogSink.h"
#include "platform/FaultInjection.h"
#include "util/HostText.h"
#include "wqim.h"
#include "wqpim.h"

namespace wqim {
namespace {

namespace fs = std::filesystem;
using platform::FaultCall;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::u16string> notifiedPath;
int WQIM_CDECL recordFinal(const HostProgressNotification* n) {
    if (n->summaryPath)
        notifiedPath = reinterpret_cast<const char16_t*>(n->summaryPath);
    return 0;
}

enum class Stage { kStart, kLines, kFinal };

struct Row {
    const char* row;
    FaultCall call;
    uint32_t times;
    Stage stage;  // armed before the context, before the lines, or before the final event
    // What Install.log holds: no file, the mark alone, or the records.
    enum { kNoFile, kNoRecords, kRecords } log;
    bool warningRecordLost;
    bool summaryFileWritten;
    const char* finalCounts;  // the count line of the summary at the workflow's end
};

const Row kRows[] = {
    {"log file cannot be opened or created", FaultCall::kLogFileOpen, 100, Stage::kStart, Row::kNoFile, true, true,
     " - 0 fatal error(s), 1 error(s), 1 warnings(s) "},
    // Without a lock the records still go into the log, after the target's notice.
    {"lock cannot be created", FaultCall::kLockCreate, 100, Stage::kStart, Row::kRecords, false, true,
     " - 0 fatal error(s), 1 error(s), 1 warnings(s) "},
    // A record that does not get the lock is held and written before the next.
    {"lock not obtained for one record", FaultCall::kLockWait, 1, Stage::kLines, Row::kRecords, false, true,
     " - 0 fatal error(s), 1 error(s), 1 warnings(s) "},
    {"write of one record fails", FaultCall::kLogFileWrite, 1, Stage::kLines, Row::kRecords, true, true,
     " - 0 fatal error(s), 1 error(s), 1 warnings(s) "},
    // Each failed file step logs an ERROR, which the tally counts.
    {"summary folder cannot be created", FaultCall::kFolderCreate, 1, Stage::kFinal, Row::kRecords, false, false,
     " - 0 fatal error(s), 3 error(s), 1 warnings(s) "},
    {"summary file cannot be created", FaultCall::kFileCreate, 1, Stage::kFinal, Row::kRecords, false, false,
     " - 0 fatal error(s), 2 error(s), 1 warnings(s) "},
    {"summary file cannot be written", FaultCall::kFileWrite, 1, Stage::kFinal, Row::kRecords, false, false,
     " - 0 fatal error(s), 2 error(s), 1 warnings(s) "},
    {"summary file cannot replace the old one", FaultCall::kFileMove, 1, Stage::kFinal, Row::kRecords, false, false,
     " - 0 fatal error(s), 2 error(s), 1 warnings(s) "},
    // The conflicting-process report of a final event with code 131 needs
    // the XML component: without it the host gets the backend's text and
    // the parser's WARN is counted.
    {"XML component cannot be created", FaultCall::kComponentCreate, 2, Stage::kFinal, Row::kRecords, false, true,
     " - 0 fatal error(s), 1 error(s), 2 warnings(s) "},
};

class WorkflowFaultsTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(logPath(), ignored);
        fs::remove_all(folders.commonAppData() / "Norvane" / "Installer", ignored);
        notifiedPath.reset();
    }
    void TearDown() override {
        platform::clearFaults();
        ssim_endWorkflow();
    }
    fs::path logPath() const { return folders.programFilesCommon() / "Norvane" / "Installers" / "Install.log"; }
    fs::path summaryPath() const { return folders.commonAppData() / "Norvane" / "Installer" / "Summary.htm"; }

    test::MachineFolders folders;
};

TEST_P(WorkflowFaultsTest, EndsWithACorrectSummary) {
    const Row& row = GetParam();
    auto arm = [&](Stage stage) {
        if (row.stage == stage)
            platform::injectFault(row.call, 0, row.times);
    };
    arm(Stage::kStart);
    ApplicationContext::instance().backend().setProgressCallback(&recordFinal);
    arm(Stage::kLines);
    installLogSink(WQIM_LEVEL_WARN, hostText(u"WQPIM"), hostText(u"Disk"), hostText(u""), hostText(u""), hostText(u"disk %d"), 3);
    installLogSink(WQIM_LEVEL_ERROR, hostText(u"WQPIM"), hostText(u"Copy"), hostText(u""), hostText(u""), hostText(u"copy failed"));
    arm(Stage::kFinal);
    BackendProgressRecord final{};
    final.sessionID = hostText(u"S");
    final.progressType = WQPIM_PROGRESS_FAILED;
    final.errorCode = 131;
    final.genericProgressMessage = hostText(u"<Processes><Process><Name>app</Name></Process></Processes>");
    EXPECT_EQ(onBackendProgress(&final), 0);
    platform::clearFaults();
    EXPECT_EQ(ssim_endWorkflow(), 0);

    ASSERT_TRUE(notifiedPath.has_value()) << "the final notification carries the path";
    EXPECT_EQ(*notifiedPath, test::u16(summaryPath()));

    const std::string summaryFile = readBytes(summaryPath());
    if (row.summaryFileWritten) {
        EXPECT_EQ(summaryFile.rfind("<PRE>Exit Code: 131\r\n", 0), 0u) << summaryFile;
        EXPECT_NE(summaryFile.find("\r\nWARN: disk 3\r\n"), std::string::npos) << summaryFile;
        EXPECT_NE(summaryFile.find("\r\nERROR: copy failed"), std::string::npos) << summaryFile;
        EXPECT_EQ(summaryFile.substr(summaryFile.size() - 6), "</PRE>");
    } else {
        EXPECT_FALSE(fs::exists(summaryPath()));
    }

    if (row.log == Row::kNoFile) {
        EXPECT_FALSE(fs::exists(logPath()));
        return;
    }
    const test::LogText log = test::readLogText(logPath());
    EXPECT_TRUE(log.marked);
    EXPECT_FALSE(log.cutAtEnd);
    if (row.log == Row::kNoRecords) {
        EXPECT_TRUE(log.lines.empty());
        return;
    }
    std::vector<std::string> messages;
    for (const std::string& line : log.lines)
        messages.push_back(test::recordMessage(line));
    auto has = [](const std::vector<std::string>& in, const std::string& text) {
        return std::find(in.begin(), in.end(), text) != in.end();
    };
    EXPECT_TRUE(has(messages, "************************* START Norvane Setup *************************"));
    EXPECT_EQ(has(messages, "disk 3"), !row.warningRecordLost);
    EXPECT_TRUE(has(messages, "copy failed"));
    EXPECT_TRUE(has(messages, "Exit Code: 131"));
    EXPECT_TRUE(has(messages, "*************************  END Norvane Setup  *************************"));
    ASSERT_GE(log.lines.size(), 6u);
    // The end summary: counts, then the counted lines, then the closing line.
    const auto counts = std::find(log.lines.rbegin(), log.lines.rend(), std::string(row.finalCounts));
    EXPECT_NE(counts, log.lines.rend()) << row.finalCounts;
    EXPECT_TRUE(has(log.lines, "WARN: disk 3"));
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkflowFaultsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.row; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace wqim
