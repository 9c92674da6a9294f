// With the debug switch on, each export leaves one DEBUG record: its name,
// the action or query with its data as the log masks it, and its result. At
// the default level nothing of it is made, in Install.log or for the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "BackendHarness.h"
#include "Files.h"
#include "LogText.h"
#include "RecordingLog.h"
#include "ScopedEnvironment.h"
#include "host/ApplicationContext.h"
#include "wqim.h"

namespace wqim::test {
namespace {

namespace fs = std::filesystem;

class HostCallsTest : public BackendFixture {
protected:
    HostCallsTest() : BackendFixture(WQIM_TEST_BACKEND_COMPLETE) {}
    void SetUp() override {
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(installLogPath(folders), ignored);  // the Wine prefix keeps it between runs
        backend.configure(0);
    }

    // The host's calls of one workflow, each export at least once.
    void runWorkflow() {
        EXPECT_EQ(ssim_startWorkflowWithMode(&host, 7), 0);
        Request install(u"install", u"<r><password>S3cr3t</password></r>");
        EXPECT_EQ(ssim_UserAction(install.get()), 0);
        Request cancel(u"cancel");
        EXPECT_EQ(ssim_UserAction(cancel.get()), 0);
        Request retry(u"retryv2", u"again\nFATAL: forged");
        EXPECT_EQ(ssim_UserAction(retry.get()), 0);
        Request unknown(u"Install", u"x");
        EXPECT_EQ(ssim_UserAction(unknown.get()), 1);
        EXPECT_EQ(ssim_UserAction(nullptr), 1);
        Request enabled(u"isProductUpdateEnabled");
        void* slot = nullptr;
        EXPECT_EQ(ssim_GetInformation(enabled.get(), &slot), 0);
        std::free(slot);
        EXPECT_EQ(ssim_endWorkflow(), 0);
    }

    // The messages of the DEBUG records of the exports in Install.log.
    std::vector<std::string> hostCalls() const {
        std::vector<std::string> calls;
        for (const std::string& line : readLogText(installLogPath(folders)).lines) {
            if (line.find(" | Exports | ") != std::string::npos) {
                EXPECT_NE(line.find(" | [DEBUG] | "), std::string::npos) << line;
                calls.push_back(recordMessage(line));
            }
        }
        return calls;
    }

    TestBackendControl backend{installed.path()};
    TempFolder temp;
};

TEST_F(HostCallsTest, EachExportWritesOneDebugRecordWithTheSwitchOn) {
    writeBytes(temp.path() / "vrt.debug", "");
    const TempFolderRedirect redirect(temp.path());
    runWorkflow();

    EXPECT_EQ(hostCalls(), (std::vector<std::string>{
                               "ssim_startWorkflowWithMode: mode 7; result 0",
                               "ssim_UserAction: \"install\", data \"<r><password>****</password></r>\"; result 0",
                               "ssim_UserAction: \"cancel\", a cancel received; result 0",
                               "ssim_UserAction: \"retryv2\", a retry received, data \"again",
                               "ssim_UserAction: \"Install\"; result 1",
                               "ssim_UserAction: no request record; result 1",
                               "ssim_GetInformation: \"isProductUpdateEnabled\"; result 0",
                               "ssim_endWorkflow: result 0",
                           }));
    // A line break in the host's data continues its record, as in any other.
    const LogText log = readLogText(installLogPath(folders));
    bool continued = false;
    for (std::size_t i = 1; i < log.lines.size(); ++i)
        continued |= log.lines[i] == "\tFATAL: forged\"; result 0" &&
                     recordMessage(log.lines[i - 1]) == "ssim_UserAction: \"retryv2\", a retry received, data \"again";
    EXPECT_TRUE(continued);

    // With the host's callback, the records go to it, and the call that
    // installs it is told where the lines went before.
    ApplicationContext::instance();
    RecordingLog hostLog;
    EXPECT_EQ(wqimSetLoggerFnPtr(RecordingLog::callback()), 0);
    EXPECT_EQ(ssim_startWorkflow(&host), 0);
    EXPECT_EQ(wqimSetLoggerFnPtr(nullptr), 0);
    const std::vector<std::string> calls = hostCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "wqimSetLoggerFnPtr: a callback of the host's takes the lines from now on; result 0");
    const auto atDebug = hostLog.linesContaining(u"ssim_startWorkflow: ");
    ASSERT_EQ(atDebug.size(), 1u);
    EXPECT_EQ(atDebug[0].level, WQIM_LEVEL_DEBUG);
    EXPECT_EQ(atDebug[0].message, u"ssim_startWorkflow: mode 1; result 0");
    EXPECT_EQ(hostLog.linesContaining(u"wqimSetLoggerFnPtr: no callback: lines are silenced from now on; result 0")
                  .size(),
              1u);
}

TEST_F(HostCallsTest, NothingOfItAtTheDefaultLevel) {
    const TempFolderRedirect redirect(temp.path());
    runWorkflow();
    EXPECT_TRUE(hostCalls().empty());

    ApplicationContext::instance();
    RecordingLog hostLog;
    wqimSetLoggerFnPtr(RecordingLog::callback());
    EXPECT_EQ(ssim_startWorkflow(&host), 0);
    Request cancel(u"cancel");
    EXPECT_EQ(ssim_UserAction(cancel.get()), 0);
    EXPECT_EQ(ssim_endWorkflow(), 0);
    for (const LogLine& line : hostLog.lines())
        EXPECT_NE(line.component, u"Exports") << utf8(line.message);
}

} // namespace
} // namespace wqim::test
