// Backend progress events as the host's progress callback receives them.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "MachineFolders.h"
#include "XmlText.h"
#include "host/BackendProgress.h"
#include "host/ApplicationContext.h"
#include "host/InstallLogSink.h"
#include "util/HostText.h"
#include "wqpim.h"

namespace wqim {
namespace {

// A copy of what the host saw, texts included: they live only during the call.
struct Seen {
    // Read just the numbers of this copy after the callback has returned; its text pointers are no
    // longer valid then.
    HostProgressNotification raw;
    std::u16string messageXml;
    // Empty optional where the host got a null pointer, which keeps that apart from an empty text.
    std::optional<std::u16string> summaryPath;
    std::optional<std::u16string> messageText;
};

// Has no lock, so it serves the tests that deliver events on the test's own thread; the threaded
// test installs countFinal instead.
std::vector<Seen> seen;

std::optional<std::u16string> copy(const wqim_char_t* s) {
    if (!s)
        return std::nullopt;
    return std::u16string(u16Text(s));
}

int WQIM_CDECL recordProgress(const HostProgressNotification* n) {
    seen.push_back({*n, copy(n->messageXml).value_or(u"<null>"), copy(n->summaryPath), copy(n->messageText)});
    return 0;
}

// Fields not set here are zero. The three float values are exact in binary, so the tests can
// compare them with plain equality.
BackendProgressRecord event(int32_t type, int32_t error = 0, const char16_t* message = u"step") {
    BackendProgressRecord r{};
    r.sessionID = hostText(u"S");
    r.progressType = type;
    r.errorCode = error;
    r.overallProgressPercentage = 42.5f;
    r.timeElapsed = 3.25f;
    r.downloadSpeed = 1024.0f;
    r.genericProgressMessage = hostText(message);
    return r;
}

class ProgressHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        // Puts the callback straight into the context, without starting a workflow through the
        // exports.
        ApplicationContext::instance().backend().setProgressCallback(&recordProgress);
    }
    // Drops the callback and the exit code, so that neither reaches the next test.
    void TearDown() override { ApplicationContext::destroy(); }

    // Hands over one event, expects exactly one notification for it and returns that one. The
    // expectations do not stop the test, so the check for an empty list keeps back() from being
    // called on nothing.
    Seen deliver(const BackendProgressRecord& record) {
        const std::size_t before = seen.size();
        EXPECT_EQ(onBackendProgress(&record), 0);
        EXPECT_EQ(seen.size(), before + 1);
        return seen.empty() ? Seen{} : seen.back();
    }

    // Destroyed with the fixture, which is after TearDown, so the context is gone before the
    // folders are.
    test::MachineFolders folders;
};

TEST_F(ProgressHandlerTest, ClassifiesByProgressType) {
    struct Case {
        int32_t type;
        int32_t kind;
        uint8_t finalFlag;
    };
    // Whole values decide, not bits: 8 and 16 give kind 4, but 24, which has both bits set, gives
    // kind 2. Types 2 and 4 give kind 3, and unknown or negative types fall back to 2. The final
    // flag is set for 16 but not for 8, so it marks success and not the end of a run.
    const Case cases[] = {{0, 2, 0},  {1, 2, 0}, {2, 3, 0},  {3, 2, 0},  {4, 3, 0},         {5, 2, 0},
                          {6, 2, 0},  {-1, 2, 0}, {-8, 2, 0}, {32, 2, 0}, {24, 2, 0},        {8, 4, 0},
                          {16, 4, 1}, {2147483647, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Seen s = deliver(event(c.type, 7));
        EXPECT_EQ(s.raw.kind, c.kind);
        EXPECT_EQ(s.raw.finalFlag, c.finalFlag);
        EXPECT_EQ(s.raw.overallProgress, 42.5f);
        EXPECT_EQ(s.raw.errorCode, 7);
        EXPECT_EQ(s.raw.timeElapsed, 3.25f);
        EXPECT_EQ(s.raw.downloadSpeed, 1024.0f);
        // The XML keeps the type as the backend sent it, so a -8 that is shown as kind 2 can still
        // be told from a 1.
        const std::string type = std::to_string(c.type);
        EXPECT_NE(test::compactXml(s.messageXml)
                      .find(u"<progressType>" + std::u16string(type.begin(), type.end()) + u"</progressType>"),
                  std::u16string::npos);
        // Outside kind 4 both pointers must be null, not merely point at empty texts.
        if (c.kind == 4) {
            EXPECT_TRUE(s.summaryPath.has_value());
            EXPECT_EQ(s.messageText, std::optional<std::u16string>(u"step"));
        } else {
            EXPECT_FALSE(s.summaryPath.has_value());
            EXPECT_FALSE(s.messageText.has_value());
        }
    }
}

TEST_F(ProgressHandlerTest, FinalEventSettlesTheExitCodeAndWritesTheSummary) {
    ApplicationContext& context = ApplicationContext::instance();

    const Seen failed = deliver(event(WQPIM_PROGRESS_FAILED, WQPIM_RESULT_UNAVAILABLE));
    EXPECT_EQ(failed.raw.errorCode, 1) << "101 is shown as 1";
    EXPECT_EQ(context.exitCode(), 1);
    // The mapping of 101 to 1 covers the notification and the exit code; the XML still holds the
    // backend's own number.
    EXPECT_NE(test::compactXml(failed.messageXml).find(u"<errorCode>101</errorCode>"), std::u16string::npos);

    const std::filesystem::path summary = folders.commonAppData() / "Norvane" / "Installer" / "Summary.htm";
    ASSERT_TRUE(failed.summaryPath.has_value());
    EXPECT_EQ(std::filesystem::path(*failed.summaryPath), summary);
    // Searching backwards from position 0 can match at the start alone, so this tests how the file
    // begins. The 1 in it shows that the exit code was settled before the summary was written.
    EXPECT_EQ(test::fileBytes(summary).rfind("<PRE>Exit Code: 1\r\n", 0), 0u);

    // A non-final event leaves the exit code alone; a later success resets it.
    deliver(event(1, 55));
    EXPECT_EQ(context.exitCode(), 1);
    const Seen succeeded = deliver(event(WQPIM_PROGRESS_SUCCEEDED, 0));
    EXPECT_EQ(context.exitCode(), 0);
    EXPECT_EQ(succeeded.raw.finalFlag, 1);
    // The newer code must stand at the very start of the same file, where the failure's code stood
    // before.
    EXPECT_EQ(test::fileBytes(summary).rfind("<PRE>Exit Code: 0\r\n", 0), 0u);

    const Seen other = deliver(event(WQPIM_PROGRESS_FAILED, 1603));
    EXPECT_EQ(other.raw.errorCode, 1603);
    EXPECT_EQ(context.exitCode(), 1603);
}

TEST_F(ProgressHandlerTest, FinalMessageTextIsTheReportOrTheBackendsText) {
    const char16_t list[] =
        u"<errorData><conflictingProcesses><process>Editor</process><process>AT&amp;T Updater</process>"
        u"</conflictingProcesses></errorData>";
    struct Case {
        const char* what;
        int32_t type;
        int32_t error;
        const char16_t* message;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"131 with a list", 8, 131, list,
         u"<conflictingProcess>&lt;br&gt;- Editor&lt;br&gt;- AT&amp;amp;T Updater&lt;br&gt;</conflictingProcess>"},
        {"131 with a document without processes", 16, 131, u"<errorData/>",
         u"<conflictingProcess>&lt;br&gt;</conflictingProcess>"},
        {"131 with plain text", 8, 131, u"Close Editor", u"Close Editor"},
        {"another error with a list", 8, 130, list, list},
        {"no message at all", 8, 131, nullptr, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen s = deliver(event(c.type, c.error, c.message));
        EXPECT_EQ(s.messageText, std::optional<std::u16string>(c.expected));
    }
}

TEST_F(ProgressHandlerTest, NullTextsAreCarriedAsEmptyText) {
    BackendProgressRecord r = event(1);
    r.sessionID = nullptr;
    r.genericProgressMessage = nullptr;
    const Seen s = deliver(r);
    const std::u16string xml = test::compactXml(s.messageXml);
    // The session is the first element of MsgData and the message the last. Both stay in place as
    // empty elements, so the shape of the document does not depend on what the backend filled in.
    EXPECT_NE(xml.find(u"<MsgData><sessionID/>"), std::u16string::npos);
    EXPECT_NE(xml.find(u"<genericProgressMessage/></MsgData>"), std::u16string::npos);
}

TEST_F(ProgressHandlerTest, EventWithoutContextCreatesOneAndReachesNoHost) {
    // The recording callback goes with the old context, so the one that the event creates has no
    // host to call.
    ApplicationContext::destroy();
    const BackendProgressRecord r = event(16);
    EXPECT_EQ(onBackendProgress(&r), 0);
    EXPECT_NE(ApplicationContext::current(), nullptr);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(onBackendProgress(nullptr), 0);
}

std::atomic<int> finalNotifications{0};

// Counts atomically and records nothing, since several reporters can be in here at once.
int WQIM_CDECL countFinal(const HostProgressNotification* n) {
    if (n->kind == 4)
        ++finalNotifications;
    return 0;
}

// The backend reports on threads of its own, and logs on them: final events
// read the exit code and the tally while other threads change both.
TEST_F(ProgressHandlerTest, FinalEventsOnSeveralThreadsWhileLinesAreCounted) {
    ApplicationContext& context = ApplicationContext::instance();
    context.backend().setProgressCallback(&countFinal);
    finalNotifications = 0;
    constexpr int kReporters = 4;
    constexpr int kEvents = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kReporters; ++t)
        threads.emplace_back([t] {
            // The codes run from 1 to 4, so neither the mapping of 101 nor the report for 131
            // comes into play.
            const BackendProgressRecord r = event(8, t + 1);
            for (int i = 0; i < kEvents; ++i)
                onBackendProgress(&r);
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 400; ++i)
                installLogSink(WQIM_LEVEL_WARN, hostText(u"T"), hostText(u"T"), hostText(u""), hostText(u""), hostText(u"warning number %d"), i);
        });
    threads.emplace_back([&context] {
        for (int i = 0; i < 400; ++i)
            context.setExitCode(100 + i);
    });
    for (std::thread& thread : threads)
        thread.join();
    // Four reporters with 25 events each make 100 notifications, and none may be lost. The last
    // exit code depends on the order of the threads and is not checked.
    EXPECT_EQ(finalNotifications.load(), kReporters * kEvents);
}

} // namespace
} // namespace wqim
