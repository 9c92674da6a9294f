// The exports driving the reference backend: progress from its worker
// threads reaches the host, and its scenarios end runs as documented.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "BackendHarness.h"
#include "RecordingLog.h"
#include "ScopedEnvironment.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"

using testing::HasSubstr;

namespace wqim::test {
namespace {

// Runs whole workflows through the exports against a backend that works on threads of its own and
// takes its behaviour from a scenario name. The name travels in the request's XML, or in an
// environment variable when the request's text is not a document. Each test begins inside the
// workflow that SetUp started, sends actions with act() and waits on notes for final events,
// because a run goes on after its action has returned. The number waited for covers the whole
// test, so a second run waits for two.
std::u16string requestWith(const std::u16string& scenario) {
    return u"<DriverInfo><RequestInfo><BackendScenario>" + scenario + u"</BackendScenario></RequestInfo></DriverInfo>";
}

class ReferenceBackendTest : public BackendFixture {
protected:
    ReferenceBackendTest() : BackendFixture(WQIM_REFERENCE_BACKEND) {}
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // workflow.
    void SetUp() override { ASSERT_EQ(0, ssim_startWorkflow(&host)); }

    ApplicationContext& context() { return ApplicationContext::instance(); }

    // The result tells whether the action was accepted, not how the run ends: the scenario failure
    // returns 0 here and brings 1603 in its final event, while reject:7 returns 7 here.
    int32_t act(const char16_t* name, std::optional<std::u16string> data = std::nullopt) {
        Request request(name, std::move(data));
        return ssim_UserAction(request.get());
    }

    // Searches from the newest notification back. Without a final event it returns a default
    // Notification, so callers wait with waitForFinals first.
    Notification lastFinal() const {
        const auto all = notes.all();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->kind == WQIM_PROGRESS_KIND_FINAL)
                return *it;
        return Notification{};
    }

    // Where the backend reads its scenario when the request names none.
    ScopedEnvironment scenario{"WQPIM_SCENARIO", nullptr};
};

// The text of an element of a progress message; "" when it has none.
std::string field(const Notification& note, const std::string& name) {
    // The match holds iterators into xml, which is why xml is a named string and the result is
    // copied out before returning. The pattern stops at the next tag, so an element with child
    // elements also gives an empty string.
    std::smatch found;
    const std::string xml = utf8(note.messageXml);
    return std::regex_search(xml, found, std::regex("<" + name + ">([^<]*)</" + name + ">")) ? found[1].str() : "";
}

TEST_F(ReferenceBackendTest, InstallProgressArrivesFromTheBackendsThread) {
    // A leftover value that the successful run must replace; the check for 0 at the end would
    // prove little without it.
    context().setExitCode(55);
    ASSERT_EQ(0, act(u"install", requestWith(u"success")));
    ASSERT_TRUE(notes.waitForFinals(1));
    const auto all = notes.all();
    ASSERT_GE(all.size(), 3u);
    float overall = 0;
    bool download = false, install = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_NE(std::this_thread::get_id(), all[i].thread);
        EXPECT_GE(all[i].overallProgress, overall);
        overall = all[i].overallProgress;
        download |= all[i].kind == WQIM_PROGRESS_KIND_PROGRESS;
        install |= all[i].kind == WQIM_PROGRESS_KIND_STATUS;
        // Holds in both directions: the last notification must be final, and no earlier one may
        // be.
        EXPECT_EQ(i + 1 == all.size(), all[i].kind == WQIM_PROGRESS_KIND_FINAL);
    }
    EXPECT_TRUE(download && install);
    EXPECT_EQ(1, all.back().finalFlag);
    EXPECT_EQ(0, all.back().errorCode);
    EXPECT_FLOAT_EQ(100.0f, all.back().overallProgress);
    EXPECT_EQ(0, context().exitCode());
}

TEST_F(ReferenceBackendTest, DownloadFiguresAgreeWithOneAnotherAndTheMessagesSayWhoseShareTheyGive) {
    ASSERT_EQ(0, act(u"install", requestWith(u"slow:2")));
    ASSERT_TRUE(notes.waitForFinals(1));
    int downloads = 0, installs = 0;
    double elapsed = 0;
    for (const Notification& note : notes.all()) {
        if (note.kind == WQIM_PROGRESS_KIND_FINAL)
            continue;
        // Equality is allowed, since the time is printed with six significant digits and two close
        // steps can show the same figure.
        const double time = std::stod(field(note, "timeElapsed"));
        EXPECT_GE(time, elapsed);
        elapsed = time;
        std::smatch share;
        // Kept in a named string because share refers into it after the match.
        const std::string message = field(note, "genericProgressMessage");
        if (field(note, "progressType") == "1") {
            ++downloads;
            // Bytes, bytes a second and seconds: the size is what the speed made of the time.
            const double size = std::stod(field(note, "sizeDownloaded"));
            // Speed and time arrive rounded, so their product is not exact. The check allows a
            // thousandth of the size plus one: 5001 for a size of 5000000.
            const double speed = std::stod(field(note, "downloadSpeed"));
            EXPECT_NEAR(size, speed * time, size * 0.001 + 1) << message;
            EXPECT_LT(speed, 1024.0 * 1024 * 1024) << message;
            ASSERT_TRUE(std::regex_match(message, share, std::regex("Downloading: ([0-9]+)% of the package"))) << message;
            // The text gives whole percents and the field may have a fraction, which the cast cuts
            // off: a field of 12.5 has to read 12 in the text.
            EXPECT_EQ(std::stoi(share[1]), static_cast<int>(std::stod(field(note, "downloadPercentage")))) << message;
        } else {
            ++installs;
            // phasePercent is not a field of the record but part of a document embedded as the
            // message. field() cannot return such a message as text, so the whole XML is searched.
            const std::string xml = utf8(note.messageXml);
            ASSERT_TRUE(std::regex_search(xml, share, std::regex("<phasePercent>([0-9]+)</phasePercent>"))) << xml;
            EXPECT_EQ(std::stoi(share[1]), static_cast<int>(std::stod(field(note, "installPercentage"))));
        }
    }
    EXPECT_EQ(100, downloads);
    EXPECT_EQ(100, installs);
}

TEST_F(ReferenceBackendTest, AnUncancellableRunGoesOnAfterTheCancel) {
    ASSERT_EQ(0, act(u"install", requestWith(u"uncancellable:1")));
    // Makes sure that the run is already reporting, so that the cancel meets work in progress.
    ASSERT_TRUE(notes.waitForAny());
    // The 0 says that the cancel was taken, not that it had an effect: this run still ends in
    // success.
    EXPECT_EQ(0, act(u"cancel"));
    ASSERT_TRUE(notes.waitForFinals(1));
    EXPECT_EQ(1, lastFinal().finalFlag);
    EXPECT_EQ(0, lastFinal().errorCode);
}

TEST_F(ReferenceBackendTest, FailingScenariosEndWithTheirErrorCode) {
    // A number after the colon sets the error, and failure alone means 1603. For 101 the host sees
    // 1 while the backend's text still names 101. For 131 the text is the list of conflicting
    // processes.
    const struct {
        std::u16string scenario;
        int32_t errorCode;
        const char16_t* message;
    } rows[] = {
        {u"failure", 1603, u"failed with error 1603"},
        {u"failure:42", 42, u"failed with error 42"},
        {u"failure:101", 1, u"failed with error 101"},
        {u"conflict", 131, u"Skyline Editor"},
    };
    // Rises with each row because notes keeps the final events of the rows before.
    std::size_t finals = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(0, act(u"install", requestWith(row.scenario))) << utf8(row.scenario);
        ASSERT_TRUE(notes.waitForFinals(++finals)) << utf8(row.scenario);
        const Notification final = lastFinal();
        EXPECT_EQ(row.errorCode, final.errorCode) << utf8(row.scenario);
        // The flag marks success; that the run is over shows in the kind.
        EXPECT_EQ(0, final.finalFlag);
        EXPECT_THAT(utf8(final.messageText), HasSubstr(utf8(row.message)));
        // The exit code follows the number shown to the host, so the row with 101 leaves 1 here
        // too.
        EXPECT_EQ(row.errorCode, context().exitCode());
    }
}

TEST_F(ReferenceBackendTest, RejectingScenarioAnswersTheCallItself) {
    // The backend's refusal is returned by the export and becomes the exit code at once. No run
    // begins, so there is no event to wait for.
    EXPECT_EQ(1, act(u"install", requestWith(u"reject")));
    EXPECT_EQ(1, context().exitCode());
    EXPECT_EQ(7, act(u"update", requestWith(u"reject:7")));
    EXPECT_EQ(7, context().exitCode());
    EXPECT_TRUE(notes.all().empty());
}

TEST_F(ReferenceBackendTest, CancelEndsASlowRunWithAFinalEvent) {
    ASSERT_EQ(0, act(u"install", requestWith(u"slow")));
    ASSERT_TRUE(notes.waitForAny());
    EXPECT_EQ(0, act(u"cancel"));
    ASSERT_TRUE(notes.waitForFinals(1));
    const Notification final = lastFinal();
    // A cancelled run still ends with a final event, reported as a failure with its own code, and
    // its progress stays short of 100.
    EXPECT_EQ(1602, final.errorCode);
    EXPECT_EQ(0, final.finalFlag);
    EXPECT_LT(final.overallProgress, 100.0f);
}

TEST_F(ReferenceBackendTest, SlowScenarioTakesTheStepLengthItIsGiven) {
    // At the default 100 ms a step, the wait for the final event would run out.
    ASSERT_EQ(0, act(u"install", requestWith(u"slow:1")));
    // 200 steps take about 20 seconds at 100 ms each and about 0.2 seconds at 1 ms.
    ASSERT_TRUE(notes.waitForFinals(1));
    const auto all = notes.all();
    EXPECT_EQ(201u, all.size());  // 200 steps, then the final event
    EXPECT_EQ(1, all.back().finalFlag);
}

TEST_F(ReferenceBackendTest, RetryResumesAFailedRun) {
    ASSERT_EQ(0, act(u"install", requestWith(u"retry:1603")));
    ASSERT_TRUE(notes.waitForFinals(1));
    EXPECT_EQ(1603, lastFinal().errorCode);
    EXPECT_EQ(1603, context().exitCode());
    // The text names no scenario; the retry goes on with the run that failed before.
    EXPECT_EQ(0, act(u"retryv2", u"once more"));
    // The accepted retry has already replaced the 1603. The resumed run ends with 0 as well, so
    // the check holds however fast that run is.
    EXPECT_EQ(0, context().exitCode());
    ASSERT_TRUE(notes.waitForFinals(2));
    EXPECT_EQ(1, lastFinal().finalFlag);
    EXPECT_EQ(0, lastFinal().errorCode);
    EXPECT_FLOAT_EQ(100.0f, lastFinal().overallProgress);
}

TEST_F(ReferenceBackendTest, RetryForgetsTheFailedAttemptsErrorsButNotItsWarnings) {
    // The backend's lines reach the install log through the default slot.
    ASSERT_EQ(0, act(u"install", requestWith(u"conflict")));
    ASSERT_TRUE(notes.waitForFinals(1));
    ASSERT_EQ(0, act(u"install", requestWith(u"retry")));
    ASSERT_TRUE(notes.waitForFinals(2));
    // Both runs share one tally: the warning about running programs from the first is still
    // counted after the second has failed.
    std::string before;
    context().installLog().summary(before);
    EXPECT_THAT(before, HasSubstr(" - 0 fatal error(s), 1 error(s), 1 warnings(s) "));

    // The summary is read right after the call, without waiting for the resumed run, because the
    // retry itself takes the errors out of the tally.
    ASSERT_EQ(0, act(u"retry"));
    std::string after;
    context().installLog().summary(after);
    EXPECT_THAT(after, HasSubstr(" - 0 fatal error(s), 0 error(s), 1 warnings(s) "));
    EXPECT_THAT(after, HasSubstr("WARN: install blocked by running programs"));
    EXPECT_THAT(after, testing::Not(HasSubstr("ERROR: ")));
    // Lets the resumed run finish before the test ends.
    ASSERT_TRUE(notes.waitForFinals(3));
}

TEST_F(ReferenceBackendTest, TextsThatAreNotDocumentsTakeTheScenarioFromTheEnvironment) {
    // The data product-7 is plain text and cannot name a scenario, so the variable decides.
    scenario.set("failure:7");
    ASSERT_EQ(0, act(u"uninstall", u"product-7"));
    ASSERT_TRUE(notes.waitForFinals(1));
    EXPECT_EQ(7, lastFinal().errorCode);
    // launchApp brings the scenario's error back as its own result, where the uninstall above
    // returned 0 and failed in its final event.
    EXPECT_EQ(7, act(u"launchApp", u"editor"));

    // With the variable removed the backend falls back to succeeding.
    scenario.set(nullptr);
    EXPECT_EQ(0, act(u"launchApp", u"editor"));
    ASSERT_EQ(0, act(u"checkForUpdate", u"product-7"));
    ASSERT_TRUE(notes.waitForFinals(2));
    EXPECT_EQ(1, lastFinal().finalFlag);
}

TEST_F(ReferenceBackendTest, QueriesAnswerFromTheScenario) {
    // Returns the answer as UTF-8, with a marker for a null one so that it differs from an empty
    // text. The answer is copied into a string before the slot is freed. The check inside is not a
    // fatal one, because those cannot be used in a function that returns a value.
    auto ask = [](const char16_t* name, const char16_t* data) {
        Request query(name, std::u16string(data));
        void* slot = nullptr;
        EXPECT_EQ(0, ssim_GetInformation(query.get(), &slot)) << utf8(name);
        const std::u16string answer = slot ? fromWide(slot) : u"(null)";
        std::free(slot);  // every answer is the host's to free
        return utf8(answer);
    };
    EXPECT_EQ("true", ask(u"isProductUpdateEnabled", u""));
    // The product name comes back inside XML, so its angle brackets must be escaped.
    EXPECT_THAT(ask(u"getAvailableUpdates", u"product<7>"), HasSubstr("<Product>product&lt;7&gt;</Product>"));
    EXPECT_EQ("(null)", ask(u"checkConflictingProcess", u"product-7"));

    scenario.set("updates-disabled");
    EXPECT_EQ("false", ask(u"isProductUpdateEnabled", u""));
    scenario.set("no-updates");
    // Shows that the query resets the exit code even when its answer is null.
    context().setExitCode(55);
    EXPECT_EQ("(null)", ask(u"getAvailableUpdates", u"product-7"));
    EXPECT_EQ(0, context().exitCode());
    scenario.set("conflict");
    // The same form of document that the report for error 131 is built from.
    EXPECT_EQ("<errorData><conflictingProcesses><process>Skyline Editor</process><process>Skyline Viewer</process>"
              "</conflictingProcesses></errorData>",
              ask(u"checkConflictingProcess", u"product-7"));
}

TEST_F(ReferenceBackendTest, EndingTheWorkflowStopsTheBackendsThreads) {
    // Left running on purpose, so that the first session still has work when the second one
    // begins.
    ASSERT_EQ(0, act(u"install", requestWith(u"slow")));
    // The second start's session replaces the first one's in the binding.
    ASSERT_EQ(0, ssim_startWorkflow(&host));
    // Gives the second session two runs, so that the end has more than one to deal with there.
    ASSERT_EQ(0, act(u"uninstall", requestWith(u"retry")));
    ASSERT_EQ(0, act(u"install", requestWith(u"slow")));
    ASSERT_TRUE(notes.waitForAny());
    EXPECT_EQ(0, ssim_endWorkflow());
    // The threads of both sessions are joined before the backend is
    // released: nothing arrives any more, and no workflow begins again.
    const std::size_t seen = notes.all().size();
    // Three steps at the default 100 ms, so a slow run that was still alive would report in this
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(seen, notes.all().size());
    // An event that finds no context creates one, so a late event would also show here.
    EXPECT_EQ(ApplicationContext::current(), nullptr);
}

TEST_F(ReferenceBackendTest, BackendLogsThroughTheCallbackOfItsSession) {
    // Ends the workflow of SetUp, which began before the callback was set, so that the next start
    // opens its session with it.
    ssim_endWorkflow();
    RecordingLog log;
    wqimSetLoggerFnPtr(RecordingLog::callback());
    ASSERT_EQ(0, ssim_startWorkflowWithMode(&host, 4));
    ASSERT_EQ(0, act(u"install", requestWith(u"failure:1603")));
    ASSERT_TRUE(notes.waitForFinals(1));
    bool opened = false, failed = false;
    // The recorder gets lines from other modules too, so those not marked as the backend's are
    // skipped. The two flags gather over all lines because their position among the others does
    // not matter.
    for (const LogLine& line : log.lines()) {
        if (line.module != u"WQPIM")
            continue;
        opened |= line.level == WQIM_LEVEL_INFO && line.message.find(u"opened in mode 4") != std::u16string::npos;
        failed |= line.level == WQIM_LEVEL_ERROR && line.message == u"install failed with error 1603";
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(failed);
}

} // namespace
} // namespace wqim::test
