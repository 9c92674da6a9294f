// Hosts that call the exports from several threads at once while the
// backend's workers report, and callbacks that call the exports back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "BackendHarness.h"
#include "RecordingLog.h"
#include "host/ApplicationContext.h"
#include "host/BackendProgress.h"
#include "util/HostText.h"

namespace wqim::test {
namespace {

// Calls the exports under contention and from inside the host's own callbacks. One test lets eight
// host threads run whole workflows against a backend with workers, then checks that sessions and
// banners balance; the counting helpers serve that check. The other calls each export from the log
// callback and from the progress callback and expects the answer 1 with nothing else disturbed.
// Those callbacks are plain functions with no argument for test state, so the export to call and
// the answers pass through variables at namespace level.
int countPrefixed(const std::vector<std::string>& lines, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : lines)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// The whole message must match, so a line that merely contains the text does not count.
int countMessages(const std::vector<LogLine>& lines, const std::string& message) {
    int count = 0;
    for (const LogLine& line : lines)
        count += utf8(line.message) == message;
    return count;
}

class HostThreadsTest : public BackendFixture {
protected:
    HostThreadsTest() : BackendFixture(WQIM_TEST_BACKEND_COMPLETE) {}
    void SetUp() override {
        // Banners are counted in this file, so those of an earlier run must be gone. A file that
        // does not exist is no error for remove.
        std::filesystem::remove(installLogPath(folders));
        backend.configure(0);
    }

    TestBackendControl backend{installed.path()};
};

TEST_F(HostThreadsTest, ExportsOnManyThreadsAtOnce) {
    RecordingLog log;
    backend.useWorkers(true);
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::atomic<int> unexpected{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes it while the thread runs. The
        // references stay valid because the threads are joined before the locals go out of scope.
        hosts.emplace_back([&, t] {
            Request install(u"install", u"request");
            Request cancel(u"cancel");
            Request enabled(u"isProductUpdateEnabled");
            for (int round = 0; round < kRounds; ++round) {
                // One host sends the lines of its workflows to itself.
                if (t == 0)
                    wqimSetLoggerFnPtr(RecordingLog::callback());
                // Stays null when the call leaves the slot alone, and std::free accepts null.
                void* answer = nullptr;
                // The entries of a braced list are evaluated from left to right, so a round runs
                // as start, install, cancel, query, end.
                const int32_t results[] = {
                    ssim_startWorkflowWithMode(&host, t),
                    ssim_UserAction(install.get()),
                    ssim_UserAction(cancel.get()),
                    ssim_GetInformation(enabled.get(), &answer),
                    ssim_endWorkflow(),
                };
                std::free(answer);
                // 1: another host's end came between this host's calls.
                for (const int32_t result : results)
                    unexpected += result != 0 && result != 1;
            }
        });
    }
    for (std::thread& thread : hosts)
        thread.join();
    ssim_endWorkflow();

    EXPECT_EQ(0, unexpected.load());
    EXPECT_EQ(ApplicationContext::current(), nullptr);
    const auto journal = backend.journal();
    // How many sessions there are depends on how the threads interleave, so the two counts are
    // compared with each other and not with a fixed number.
    EXPECT_EQ(countPrefixed(journal, "wqpimCreateSession"), countPrefixed(journal, "wqpimTerminateSession"));
    // Every workflow that began ended once, in the file or at the host.
    const auto lines = log.lines();
    // Thread 0 sets the callback while other threads may already be writing to the file, so
    // neither place need balance alone.
    EXPECT_EQ(countRecords(installLogPath(folders), kStartBanner) + countMessages(lines, kStartBanner),
              countRecords(installLogPath(folders), kEndBanner) + countMessages(lines, kEndBanner));
}

// ---------------------------------------------------------------- callbacks

int32_t WQIM_CDECL ignoreProgress(const HostProgressNotification*) { return 0; }
// Lives at namespace level because the rows of kExports are lambdas without captures, which cannot
// reach the fixture's host.
HostCallbackRecord quietHost{&ignoreProgress};

struct Export {
    const char* name;
    int32_t (*call)();
};
// Lambdas without captures convert to the plain function pointer in Export. The rows that need a
// request build one of a kind that the threaded test sends with success, so the 1 comes from where
// they are called.
const Export kExports[] = {
    {"wqimSetLoggerFnPtr", [] { return wqimSetLoggerFnPtr(nullptr); }},
    {"ssim_startWorkflow", [] { return ssim_startWorkflow(&quietHost); }},
    {"ssim_startWorkflowWithMode", [] { return ssim_startWorkflowWithMode(&quietHost, 2); }},
    {"ssim_UserAction",
     [] {
         Request cancel(u"cancel");
         return ssim_UserAction(cancel.get());
     }},
    {"ssim_GetInformation",
     [] {
         Request enabled(u"isProductUpdateEnabled");
         void* answer = nullptr;
         const int32_t result = ssim_GetInformation(enabled.get(), &answer);
         std::free(answer);
         return result;
     }},
    {"ssim_endWorkflow", [] { return ssim_endWorkflow(); }},
};

// Set by the test before each start and read in the callbacks. No lock is needed: the thread that
// reports progress is joined before its answers are read.
const Export* nested = nullptr;
std::vector<int32_t> nestedResults;
int startBanners = 0;

// Calls the export at the first start banner and merely counts later ones. If the nested call did
// start a workflow, its banner would come back here, and the count keeps that from recursing.
int32_t WQIM_CDECL callBackAtTheStartBanner(int32_t, const wqim_char_t*, const wqim_char_t*, const wqim_char_t*,
                                            const wqim_char_t*, const wqim_char_t* format, ...) {
    if (format && utf8(u16Text(format)) == kStartBanner && ++startBanners == 1)
        nestedResults.push_back(nested->call());
    return 0;
}

int32_t WQIM_CDECL callBackFromProgress(const HostProgressNotification*) {
    nestedResults.push_back(nested->call());
    return 0;
}

TEST_F(HostThreadsTest, ExportsCalledFromCallbacksAreRefused) {
    for (const Export& row : kExports) {
        SCOPED_TRACE(row.name);
        nested = &row;

        // The host's log callback, while the start creates the context.
        ssim_endWorkflow();
        nestedResults.clear();
        startBanners = 0;
        backend.configure(0);
        wqimSetLoggerFnPtr(&callBackAtTheStartBanner);
        EXPECT_EQ(0, ssim_startWorkflow(&host));
        EXPECT_EQ(nestedResults, std::vector<int32_t>{1});
        EXPECT_EQ(1, startBanners);
        EXPECT_EQ(1u, backend.journal().size()) << "the start's own session only";

        // The host's progress callback, on a backend thread.
        nestedResults.clear();
        HostCallbackRecord callingBack{&callBackFromProgress};
        // startBanners is not reset for this second half, so a further banner cannot trigger the
        // nested call of the log callback, and nestedResults holds the answer from the progress
        // callback alone.
        ASSERT_EQ(0, ssim_startWorkflow(&callingBack));
        // Clears the start's session from the journal, so that the empty journal below shows that
        // the nested call did not reach the backend.
        backend.configure(0);
        std::thread([] {
            BackendProgressRecord step{};
            step.sessionID = hostText(u"S");
            step.progressType = 1;
            step.genericProgressMessage = hostText(u"step");
            onBackendProgress(&step);
        }).join();
        EXPECT_EQ(nestedResults, std::vector<int32_t>{1});
        EXPECT_TRUE(backend.journal().empty());
        // Matters most for the ssim_endWorkflow row: the refused end must leave the workflow
        // standing.
        EXPECT_NE(ApplicationContext::current(), nullptr);
    }
}

} // namespace
} // namespace wqim::test
