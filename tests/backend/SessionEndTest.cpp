// The end of a workflow against a backend whose workers report from threads
// of their own: every session the library opened is ended before the
// backend is released, and what the workers report once the end has begun
// reaches no host and opens no new workflow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "BackendHarness.h"
#include "host/ApplicationContext.h"

using testing::UnorderedElementsAre;

namespace wqim::test {
namespace {

class SessionEndTest : public BackendFixture {
protected:
    SessionEndTest() : BackendFixture(WQIM_TEST_BACKEND_COMPLETE) {}
    void SetUp() override {
        std::filesystem::remove(installLogPath(folders));
        backend.configure(0);
    }

    static int32_t install() {
        Request request(u"install", u"request");
        return ssim_UserAction(request.get());
    }
    static std::string session() {
        return std::to_string(reinterpret_cast<uintptr_t>(ApplicationContext::instance().backend().session()));
    }

    TestBackendControl backend{installed.path()};
};

TEST_F(SessionEndTest, EverySessionOpenedIsEnded) {
    backend.useWorkers(true);
    ASSERT_EQ(0, ssim_startWorkflow(&host));
    ASSERT_EQ(0, install());
    const std::string first = session();
    // A second start opens another session while the first one's worker runs.
    ASSERT_EQ(0, ssim_startWorkflow(&host));
    ASSERT_EQ(0, install());
    const std::string second = session();
    ASSERT_TRUE(notes.waitForAny());

    backend.configure(0);
    EXPECT_EQ(0, ssim_endWorkflow());
    EXPECT_THAT(backend.journal(), UnorderedElementsAre("wqpimTerminateSession session=" + first,
                                                        "wqpimTerminateSession session=" + second));
}

TEST_F(SessionEndTest, WhatWorkersReportOnceTheEndHasBegunIsDropped) {
    // Joined workers send their last event while the session ends, inside
    // ssim_endWorkflow; workers left running send it after the end.
    for (const bool joined : {true, false}) {
        SCOPED_TRACE(joined ? "workers joined at the session's end" : "workers left running");
        std::filesystem::remove(installLogPath(folders));
        backend.useWorkers(joined);
        ASSERT_EQ(0, ssim_startWorkflow(&host));
        ASSERT_EQ(0, install());
        ASSERT_TRUE(notes.waitForAny());
        EXPECT_EQ(0, ssim_endWorkflow());
        backend.stopWorkers();  // every last event has been sent

        for (const Notification& note : notes.all())
            EXPECT_EQ(note.messageXml.find(u">last<"), std::u16string::npos);
        EXPECT_EQ(ApplicationContext::current(), nullptr);
        EXPECT_EQ(1, countRecords(installLogPath(folders), kStartBanner));
        EXPECT_EQ(1, countRecords(installLogPath(folders), kEndBanner));
    }
}

TEST_F(SessionEndTest, TheEndReturnsWhileTheBackendsThreadsStillLog) {
    ASSERT_EQ(0, ssim_startWorkflow(&host));
    backend.logFromThreads(32);
    while (countRecords(installLogPath(folders), "still logging") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The end's wait for the lines under way must not wait for lines that
    // begin after it: threads that never stop logging still let it through.
    std::promise<void> ended;
    std::future<void> endReturned = ended.get_future();
    std::thread end([&] {
        ssim_endWorkflow();
        ended.set_value();
    });
    const bool returned = endReturned.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    backend.stopWorkers();
    end.join();
    EXPECT_TRUE(returned) << "ssim_endWorkflow returned only once the backend's threads stopped logging";
    EXPECT_EQ(ApplicationContext::current(), nullptr);
    EXPECT_EQ(1, countRecords(installLogPath(folders), kEndBanner));
}

} // namespace
} // namespace wqim::test
