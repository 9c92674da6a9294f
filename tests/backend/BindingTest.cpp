// Binding a backend that lacks "wqpimRepairProduct", an entry point no
// action uses: the start fails, and what was bound before it stays usable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "BackendHarness.h"
#include "host/ApplicationContext.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

namespace wqim::test {
namespace {

std::atomic<int> loggedErrors{0};

int WQIM_CDECL countError(int32_t level, const wqim_char_t*, const wqim_char_t*, const wqim_char_t*,
                          const wqim_char_t*, const wqim_char_t*, ...) {
    loggedErrors += level == WQIM_LEVEL_ERROR;
    return 0;
}

class BindingTest : public BackendFixture {
protected:
    BindingTest() : BackendFixture(WQIM_TEST_BACKEND_WITHOUT_REPAIR) {}

    TestBackendControl backend{installed.path()};
};

// Each failed start says why in one ERROR line (FailedStartTest has its text).
TEST_F(BindingTest, MissingEntryPointFailsTheStartWithAnError) {
    backend.configure(0);
    wqimSetLoggerFnPtr(&countError);
    ApplicationContext& context = ApplicationContext::instance();
    loggedErrors = 0;
    EXPECT_EQ(1, ssim_startWorkflow(&host));
    EXPECT_EQ(1, ssim_startWorkflowWithMode(&host, 2));
    EXPECT_EQ(2, loggedErrors.load());
    EXPECT_TRUE(context.backend().isLoaded());
    EXPECT_EQ(nullptr, context.backend().entryPoints().repairProduct);
    // No session was asked for.
    EXPECT_THAT(backend.journal(), IsEmpty());
}

TEST_F(BindingTest, ActionsOfUnboundEntryPointsAreRefusedUncalled) {
    backend.configure(0);
    ASSERT_EQ(1, ssim_startWorkflow(&host));
    ApplicationContext::instance().setExitCode(55);

    // Bound before the gap: reaches the backend, without a session.
    Request uninstall(u"uninstall", u"product-7");
    EXPECT_EQ(0, ssim_UserAction(uninstall.get()));
    EXPECT_THAT(backend.journal(), ElementsAre(StartsWith("wqpimUnInstallProduct session=0 ")));

    backend.configure(0);
    for (const char16_t* name : {u"retry", u"retryv2", u"cancel", u"launchApp", u"checkForUpdate"}) {
        Request action(name, u"x");
        EXPECT_EQ(1, ssim_UserAction(action.get())) << utf8(name);
    }
    for (const char16_t* name : {u"getAvailableUpdates", u"isProductUpdateEnabled", u"checkConflictingProcess"}) {
        Request query(name, u"x");
        int hostValue = 0;
        void* slot = &hostValue;
        EXPECT_EQ(1, ssim_GetInformation(query.get(), &slot)) << utf8(name);
        EXPECT_EQ(&hostValue, slot);
    }
    EXPECT_THAT(backend.journal(), IsEmpty());
    // A refusal is not a backend result: "retry" did not clear the exit code.
    EXPECT_EQ(55, ApplicationContext::instance().exitCode());
}

} // namespace
} // namespace wqim::test
