// The exports against a backend that records every call it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "BackendHarness.h"
#include "host/BackendProgress.h"
#include "host/ApplicationContext.h"
#include "host/InstallLogSink.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace wqim::test {
namespace {

class BridgeTest : public BackendFixture {
protected:
    BridgeTest() : BackendFixture(WQIM_TEST_BACKEND_COMPLETE) {}

    ApplicationContext& context() { return ApplicationContext::instance(); }

    // A started workflow with an empty journal; every call returns result.
    void start(int32_t result = 0, void* answer = nullptr, uint8_t enabled = 0) {
        // The first configure lets the session creation succeed whatever result the test wants
        // later. The second sets that result and clears the journal, so the creation call does not
        // show up in the test's expectations.
        backend.configure(0);
        ASSERT_EQ(0, ssim_startWorkflow(&host));
        backend.configure(result, answer, enabled);
    }

    // Written in decimal as the journal writes it. A new start replaces the session, so a text
    // taken earlier no longer matches.
    std::string session() { return std::to_string(reinterpret_cast<uintptr_t>(context().backend().session())); }
    static std::string progress() { return pointerText(reinterpret_cast<const void*>(&onBackendProgress)); }

    // Built after the base class has copied the library and destroyed before the base class
    // removes it, so this handle is closed by the time the file is deleted.
    TestBackendControl backend{installed.path()};
};

// Compares the full journal line per action, so a wrong entry point, session, callback, code or
// text shows up. The retry names differ in their data: "retry" drops it and sends an empty text,
// while "retryv2" passes it on and sends an empty text only when there is none. "cancel" drops its
// data as well.
TEST_F(BridgeTest, EachActionCallsItsEntryPointWithItsArguments) {
    start();
    const std::string s = " session=" + session();
    const std::string p = " progress=" + progress();
    struct Row {
        std::u16string name;
        std::optional<std::u16string> data;
        std::string call;
    } rows[] = {
        // Text that is not a document reaches the backend unchanged.
        {u"install", u"plain request", "wqpimInstallProduct" + s + p + " text=plain request"},
        {u"update", u"plain request", "wqpimInstallProduct" + s + p + " text=plain request"},
        {u"uninstall", u"product-7", "wqpimUnInstallProduct" + s + p + " text=product-7"},
        {u"retry", u"ignored", "wqpimControlProgress" + s + " code=3 text="},
        {u"retryv2", std::nullopt, "wqpimControlProgress" + s + " code=3 text="},
        {u"retryv2", u"again please", "wqpimControlProgress" + s + " code=3 text=again please"},
        {u"cancel", u"ignored", "wqpimControlProgress" + s + " code=2 text="},
        {u"launchApp", u"editor --new", "wqpimLaunchProduct" + s + " reserved=null text=editor --new"},
        {u"checkForUpdate", u"product-7", "wqpimCheckForUpdate" + s + p + " text=product-7"},
    };
    for (const Row& row : rows) {
        // Clears the journal, so ElementsAre also proves that the action made exactly one backend
        // call.
        backend.configure(0);
        Request request(row.name, row.data);
        EXPECT_EQ(0, ssim_UserAction(request.get())) << utf8(row.name);
        EXPECT_THAT(backend.journal(), ElementsAre(row.call)) << utf8(row.name);
    }
}

// The request is a well-formed document without a deleteUserPreferences element, yet the backend
// receives one set to false next to the product given. Plain text, as in the test above, gets no
// such addition.
TEST_F(BridgeTest, InstallAndUpdateSendTheCompletedRequestDocument) {
    start();
    for (const char16_t* name : {u"install", u"update"}) {
        backend.configure(0);
        Request request(name, u"<DriverInfo><RequestInfo><Product>SKY</Product></RequestInfo></DriverInfo>");
        EXPECT_EQ(0, ssim_UserAction(request.get()));
        // The serialiser may break the document over lines of the journal.
        std::string sent;
        // Joined without the line breaks, which is enough because the checks look for single
        // elements and not for the layout.
        for (const std::string& line : backend.journal())
            sent += line;
        EXPECT_THAT(sent, testing::HasSubstr("<Product>SKY</Product>"));
        EXPECT_THAT(sent, testing::HasSubstr("<deleteUserPreferences>false</deleteUserPreferences>"));
    }
}

// The journal is not cleared between the rows, so the one check at the end covers all refusals
// together. The exit code 55 is a marker: still finding it at the end shows that a refusal does
// not count as a backend result.
TEST_F(BridgeTest, RefusedActionsReachNoEntryPoint) {
    start();
    context().setExitCode(55);
    struct Row {
        std::u16string name;
        std::optional<std::u16string> data;
    } rows[] = {
        // Names match case-sensitively and as a whole.
        {u"Install", u"plain request"}, {u"install ", u"plain request"}, {u"", u"x"},
        {u"retryV2", u"x"}, {u"getAvailableUpdates", u"x"},
        // Actions that hand the backend a text refuse to hand it none.
        {u"install", std::nullopt}, {u"update", std::nullopt}, {u"uninstall", std::nullopt},
        {u"launchApp", std::nullopt}, {u"checkForUpdate", std::nullopt},
    };
    for (const Row& row : rows) {
        Request request(row.name, row.data);
        EXPECT_EQ(1, ssim_UserAction(request.get())) << utf8(row.name);
    }
    // A value-initialised record has a null name, which is a different case from the empty name in
    // the table.
    HostRequestRecord nameless{};
    EXPECT_EQ(1, ssim_UserAction(&nameless));
    EXPECT_EQ(1, ssim_UserAction(nullptr));
    EXPECT_THAT(backend.journal(), IsEmpty());
    EXPECT_EQ(55, context().exitCode());
}

// Runs nine calls against three backend results, 27 combinations. Result 0 returns 0 and leaves
// the exit code at the marker 55, WQPIM_RESULT_UNAVAILABLE becomes 1 in both places, and another
// value such as 7 passes through to both unchanged.
TEST_F(BridgeTest, EveryBackendResultIsMapped) {
    int answer = 0;
    start(0, &answer);
    void* slot = nullptr;
    auto query = [&](const char16_t* name, std::optional<std::u16string> data) {
        Request request(name, data);
        slot = nullptr;
        const int32_t result = ssim_GetInformation(request.get(), &slot);
        // This query stores a heap text that the caller has to free. The other queries store the
        // address of the local answer, which must not be freed. The slot was set to null before
        // the call, so a failed query frees null, which does nothing.
        if (std::u16string(name) == u"isProductUpdateEnabled")
            std::free(slot);
        return result;
    };
    auto action = [](const char16_t* name, std::optional<std::u16string> data) {
        Request request(name, data);
        return ssim_UserAction(request.get());
    };
    // "retry" and "retryv2" are left out because they clear the exit code themselves, so the row
    // for result 0 would find 0 instead of 55.
    const std::pair<const char*, std::function<int32_t()>> calls[] = {
        {"startWorkflow", [&] { return ssim_startWorkflow(&host); }},
        {"install", [&] { return action(u"install", u"x"); }},
        {"uninstall", [&] { return action(u"uninstall", u"x"); }},
        {"cancel", [&] { return action(u"cancel", std::nullopt); }},
        {"launchApp", [&] { return action(u"launchApp", u"x"); }},
        {"checkForUpdate", [&] { return action(u"checkForUpdate", u"x"); }},
        {"getAvailableUpdates", [&] { return query(u"getAvailableUpdates", u"x"); }},
        {"isProductUpdateEnabled", [&] { return query(u"isProductUpdateEnabled", std::nullopt); }},
        {"checkConflictingProcess", [&] { return query(u"checkConflictingProcess", u"x"); }},
    };
    const struct {
        int32_t backend, exported, exitCode;
    } results[] = {{0, 0, 55}, {WQPIM_RESULT_UNAVAILABLE, 1, 1}, {7, 7, 7}};
    for (const auto& [name, call] : calls) {
        for (const auto& r : results) {
            // The answer has to be non-null here: getAvailableUpdates with a null answer resets
            // the exit code to 0, and the row for result 0 would no longer find 55.
            backend.configure(r.backend, &answer, 1);
            context().setExitCode(55);
            EXPECT_EQ(r.exported, call()) << name << " with backend result " << r.backend;
            EXPECT_EQ(r.exitCode, context().exitCode()) << name << " with backend result " << r.backend;
            // Holds for startWorkflow too: starting again over a live session makes one backend
            // call, the creation of the new session.
            EXPECT_EQ(1u, backend.journal().size()) << name;
        }
    }
}

// The journal carries the address of the slot, so the test can tell that the backend writes
// straight into the host's variable and not into one of the bridge's own.
TEST_F(BridgeTest, QueriesHandTheBackendTheHostSlot) {
    int answer = 0;
    start(0, &answer);
    const std::string s = " session=" + session();

    Request updates(u"getAvailableUpdates", u"product-7");
    void* slot = nullptr;
    EXPECT_EQ(0, ssim_GetInformation(updates.get(), &slot));
    EXPECT_EQ(&answer, slot);
    // The text's address lies between the two parts checked below. It belongs to a copy made by
    // the bridge, so the test cannot know it and matches only the start and the end of the line.
    const std::string copied = backend.journal().at(0);
    EXPECT_THAT(copied, testing::StartsWith("wqpimGetAvailableUpdateInfo" + s + " slot=" + pointerText(&slot)));
    EXPECT_THAT(copied, testing::EndsWith(" text=product-7"));

    backend.configure(0, &answer);
    Request conflicts(u"checkConflictingProcess", u"product-7");
    slot = nullptr;
    EXPECT_EQ(0, ssim_GetInformation(conflicts.get(), &slot));
    EXPECT_EQ(&answer, slot);
    // This text goes through as the host gave it, not as a copy.
    EXPECT_THAT(backend.journal(),
                ElementsAre("wqpimCheckAndReportConflictingProcess slot=" + pointerText(&slot) + " reserved=0 at=" +
                            pointerText(conflicts.get()->data) + " text=product-7"));
}

// The backend answers with a flag, and the bridge turns it into the text "true" or "false" for the
// slot. The configured answer is null, so the text cannot come from there. preset=0 in the journal
// shows that the flag was zero when the backend received it.
TEST_F(BridgeTest, IsProductUpdateEnabledStoresANewText) {
    start();
    for (const auto& [enabled, expected] : {std::pair{uint8_t{1}, u"true"}, std::pair{uint8_t{0}, u"false"}}) {
        backend.configure(0, nullptr, enabled);
        Request query(u"isProductUpdateEnabled", u"ignored");
        void* slot = nullptr;
        ASSERT_EQ(0, ssim_GetInformation(query.get(), &slot));
        ASSERT_NE(nullptr, slot);
        EXPECT_EQ(expected, fromWide(slot));
        std::free(slot);  // the host owns it
        EXPECT_THAT(backend.journal(), ElementsAre("wqpimAreUpdatesEnabled preset=0"));
    }
}

// The backend result 101 comes out as 1, both as the return value and as the exit code. The
// configured answer and hostValue have different addresses, so the slot check would notice an
// answer that got through despite the failure.
TEST_F(BridgeTest, FailedQueryLeavesTheSlotAsTheHostHadIt) {
    int answer = 0;
    start(101, &answer);
    for (const char16_t* name : {u"isProductUpdateEnabled", u"getAvailableUpdates", u"checkConflictingProcess"}) {
        Request query(name, u"x");
        int hostValue = 0;
        void* slot = &hostValue;
        EXPECT_EQ(1, ssim_GetInformation(query.get(), &slot)) << utf8(name);
        EXPECT_EQ(&hostValue, slot) << utf8(name);
        EXPECT_EQ(1, context().exitCode());
    }
}

// A successful query whose answer is null means that there are no updates and sets the exit code
// to 0; with an answer the marker 55 stays. The slot starts out non-null, so the null has to come
// from the backend.
TEST_F(BridgeTest, NoAvailableUpdatesResetsTheExitCode) {
    int answer = 0;
    for (void* given : {static_cast<void*>(&answer), static_cast<void*>(nullptr)}) {
        start(0, given);
        context().setExitCode(55);
        Request query(u"getAvailableUpdates", u"product-7");
        void* slot = &answer;
        EXPECT_EQ(0, ssim_GetInformation(query.get(), &slot));
        EXPECT_EQ(given ? 55 : 0, context().exitCode());
    }
}

// Unknown names differ between the two exports: a query answers 0 for them, while an action
// answers 1. In both cases the backend is not called, and here the slot keeps the host's value as
// well.
TEST_F(BridgeTest, RefusedQueriesReachNoEntryPoint) {
    start();
    int hostValue = 0;
    void* slot = &hostValue;
    // Names outside the list answer 0; missing parts and texts are refused.
    const struct {
        std::u16string name;
        std::optional<std::u16string> data;
        int32_t result;
    } rows[] = {
        {u"GetAvailableUpdates", u"x", 0}, {u"isProductUpdateEnabled ", u"x", 0}, {u"install", u"x", 0},
        {u"getAvailableUpdates", std::nullopt, 1}, {u"checkConflictingProcess", std::nullopt, 1},
    };
    for (const auto& row : rows) {
        Request query(row.name, row.data);
        EXPECT_EQ(row.result, ssim_GetInformation(query.get(), &slot)) << utf8(row.name);
    }
    // This query needs no data, so the missing slot is the only reason left for the refusal.
    Request valid(u"isProductUpdateEnabled");
    EXPECT_EQ(1, ssim_GetInformation(valid.get(), nullptr));
    EXPECT_EQ(1, ssim_GetInformation(nullptr, &slot));
    HostRequestRecord nameless{};
    EXPECT_EQ(1, ssim_GetInformation(&nameless, &slot));
    EXPECT_EQ(&hostValue, slot);
    EXPECT_THAT(backend.journal(), IsEmpty());
}

// The two results together fix the order. With 0 the exit code ends at 0 and not at the marker 55,
// so the retry itself must have cleared it. With 7 it ends at 7, so the clearing cannot come after
// the backend's result is stored.
TEST_F(BridgeTest, RetryClearsTheExitCodeBeforeTheBackendAnswers) {
    for (const char16_t* name : {u"retry", u"retryv2"}) {
        for (const auto& [result, exitCode] : {std::pair{0, 0}, std::pair{7, 7}}) {
            start(result);
            context().setExitCode(55);
            Request retry(name);
            EXPECT_EQ(result, ssim_UserAction(retry.get()));
            EXPECT_EQ(exitCode, context().exitCode()) << utf8(name) << " backend " << result;
        }
    }
}

// ssim_startWorkflow creates its session with mode 1; the other export hands its mode on
// unchanged, even a negative one.
TEST_F(BridgeTest, SessionReceivesTheLogCallbackSlotAndTheMode) {
    backend.configure(0);
    EXPECT_EQ(0, ssim_startWorkflow(&host));
    EXPECT_EQ(0, ssim_startWorkflowWithMode(&host, 9));
    // Empties the log slot between two starts. The third session therefore gets a null callback,
    // where the first two got the install log's function without the test setting it.
    wqimSetLoggerFnPtr(nullptr);
    EXPECT_EQ(0, ssim_startWorkflowWithMode(&host, -3));
    const std::string sink = pointerText(reinterpret_cast<const void*>(&installLogSink));
    EXPECT_THAT(backend.journal(), ElementsAre("wqpimCreateSession log=" + sink + " mode=1",
                                               "wqpimCreateSession log=" + sink + " mode=9",
                                               "wqpimCreateSession log=null mode=-3"));
}

// Covers a missing host record and a record without a callback. The control object has the library
// open by its own handle, so isLoaded speaks of the bridge's binding and not of the module being
// in memory.
TEST_F(BridgeTest, StartWithoutAProgressCallbackLeavesTheBackendAlone) {
    backend.configure(0);
    HostCallbackRecord silent{nullptr};
    EXPECT_EQ(1, ssim_startWorkflow(nullptr));
    EXPECT_EQ(1, ssim_startWorkflowWithMode(&silent, 2));
    EXPECT_FALSE(context().backend().isLoaded());
    EXPECT_THAT(backend.journal(), IsEmpty());
}

TEST_F(BridgeTest, SecondStartUsesTheLibraryAlreadyLoaded) {
    start();
    const std::string first = session();
    // With the file gone, only the loaded library can answer.
    const std::filesystem::path moved = installed.path().string() + ".moved";
    // The file is renamed, not deleted, because it is in use and has to be back in place for the
    // fixture to remove it at the end.
    std::filesystem::rename(installed.path(), moved);
    EXPECT_EQ(0, ssim_startWorkflow(&host));
    std::filesystem::rename(moved, installed.path());
    // The single entry is the new session's creation.
    EXPECT_EQ(1u, backend.journal().size());
    EXPECT_NE(first, session());
}

// A failed session does not undo the binding: the start returns the backend's 7, and "cancel"
// still reaches the backend with session 0. After releaseBackend the same request is refused with
// 1.
TEST_F(BridgeTest, ReleaseWithoutASessionStillReleasesTheLibrary) {
    backend.configure(7);
    EXPECT_EQ(7, ssim_startWorkflow(&host));
    EXPECT_EQ(7, context().exitCode());
    // Loaded and bound although the session failed: actions go through.
    Request cancel(u"cancel");
    EXPECT_EQ(7, ssim_UserAction(cancel.get()));
    context().releaseBackend();
    EXPECT_FALSE(context().backend().isLoaded());
    EXPECT_EQ(1, ssim_UserAction(cancel.get()));
    // Readable after the release because the control object's own handle keeps the module loaded.
    // The two entries are the failed creation and the first cancel; no termination appears, as
    // there was no session to end.
    const auto journal = backend.journal();
    ASSERT_EQ(2u, journal.size());
    EXPECT_EQ("wqpimControlProgress session=0 code=2 text=", journal[1]);
}

TEST_F(BridgeTest, EndWorkflowTerminatesTheSession) {
    start();
    // Taken before the workflow ends, since the context is asked for its current session. TearDown
    // ends the workflow a second time after this test.
    const std::string s = session();
    EXPECT_EQ(0, ssim_endWorkflow());
    EXPECT_THAT(backend.journal(), ElementsAre("wqpimTerminateSession session=" + s));
}

} // namespace
} // namespace wqim::test
