// The backend of examples/minimal-backend.c, driven through the exports: a
// backend written from wqpim.h alone binds and serves every action and query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "BackendHarness.h"
#include "RecordingLog.h"

namespace wqim::test {
namespace {

// Names the example backend to the shared fixture, which provides the host and the notes of what
// the backend reports.
class MinimalBackendTest : public BackendFixture {
protected:
    MinimalBackendTest() : BackendFixture(WQIM_MINIMAL_BACKEND) {}

    RecordingLog log;
};

TEST_F(MinimalBackendTest, OperationsReportDuringTheCallAndEndWithASuccess) {
    // Set before the workflow starts, because the line about the opened session is expected as the
    // backend's first.
    wqimSetLoggerFnPtr(RecordingLog::callback());
    ASSERT_EQ(0, ssim_startWorkflowWithMode(&host, 7));
    const std::u16string request = u"<DriverInfo><RequestInfo/></DriverInfo>";
    const struct {
        const char16_t* action;
        std::u16string data;
    } operations[] = {{u"install", request}, {u"update", request}, {u"uninstall", u"p"}, {u"checkForUpdate", u"p"}};
    // A running total: earlier reports stay in the notes, so the wait is for 1, 2, 3 and then 4
    // finals. A wait of zero seconds leaves no room for a late one.
    std::size_t finals = 0;
    for (const auto& operation : operations) {
        Request action(operation.action, operation.data);
        ASSERT_EQ(0, ssim_UserAction(action.get())) << utf8(operation.action);
        // Reported synchronously, so everything has arrived by now.
        EXPECT_TRUE(notes.waitForFinals(++finals, std::chrono::seconds(0))) << utf8(operation.action);
    }
    const auto all = notes.all();
    // Four operations with one status and one final report each make 8, so statuses sit at even
    // places and finals at odd ones.
    ASSERT_EQ(8u, all.size());
    for (std::size_t i = 0; i < all.size(); i += 2) {
        EXPECT_EQ(WQIM_PROGRESS_KIND_STATUS, all[i].kind);
        EXPECT_EQ(WQIM_PROGRESS_KIND_FINAL, all[i + 1].kind);
        EXPECT_EQ(1, all[i + 1].finalFlag);
        EXPECT_EQ(0, all[i + 1].errorCode);
        // The same thread id shows that the report came on the calling thread.
        EXPECT_EQ(std::this_thread::get_id(), all[i + 1].thread);
    }
    // Entry 5 is the final report of the third operation, uninstall: 2 * 2 + 1.
    EXPECT_EQ(u"uninstalled", all[5].messageText);

    // The operations have all reported their final by now, yet the backend still answers these
    // controls with 0.
    for (const char16_t* control : {u"cancel", u"retry", u"retryv2"}) {
        Request action(control);
        EXPECT_EQ(0, ssim_UserAction(action.get())) << utf8(control);
    }
    Request launch(u"launchApp", u"editor");
    EXPECT_EQ(0, ssim_UserAction(launch.get()));
    // Ends the session before the lines are read, since the closing line is expected last.
    ssim_endWorkflow();

    // The backend's own lines went to the host's callback it was given.
    std::vector<std::u16string> backendLines;
    for (const LogLine& line : log.lines())
        if (line.module == u"WQPIM")
            backendLines.push_back(line.message);
    // Has to be an ASSERT, because the checks below index from the end and would run outside a
    // shorter list.
    ASSERT_GE(backendLines.size(), 3u);
    EXPECT_EQ(u"session opened, mode 7", backendLines.front());
    EXPECT_EQ(u"launch editor", backendLines[backendLines.size() - 2]);
    EXPECT_EQ(u"session closed", backendLines.back());
}

TEST_F(MinimalBackendTest, QueriesAnswerInTheBackendsForm) {
    ASSERT_EQ(0, ssim_startWorkflow(&host));
    auto ask = [](const char16_t* name, std::u16string& answer) {
        Request query(name, std::u16string(u"p"));
        // Starts as null so that a query without an answer can be told from one with a text. The
        // caller owns the returned text: it is copied into answer first and then freed, and free()
        // accepts null.
        void* slot = nullptr;
        const int32_t result = ssim_GetInformation(query.get(), &slot);
        answer = slot ? fromWide(slot) : u"(null)";
        std::free(slot);
        return result;
    };
    std::u16string answer;
    EXPECT_EQ(0, ask(u"isProductUpdateEnabled", answer));
    EXPECT_EQ(u"true", answer);
    EXPECT_EQ(0, ask(u"getAvailableUpdates", answer));
    EXPECT_EQ(u"<AvailableUpdates/>", answer);
    // A result of 0 with no text is a valid answer, so a caller has to check the pointer as well
    // as the result.
    EXPECT_EQ(0, ask(u"checkConflictingProcess", answer));
    EXPECT_EQ(u"(null)", answer);
}

} // namespace
} // namespace wqim::test
