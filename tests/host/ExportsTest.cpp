// The exports as a host sees them, without a backend in place.
#include <stdexcept>

#include <gtest/gtest.h>

#include "MachineFolders.h"
#include "RecordingLog.h"
#include "host/ApplicationContext.h"
#include "host/InstallLogSink.h"
#include "util/HostText.h"
#include "wqim.h"

namespace wqim {
namespace {

const char16_t kStartBanner[] = u"************************* START Norvane Setup *************************";
const char16_t kVersionLine[] = u"Norvane Setup Version: " WQIM_VERSION_STRING;
const char16_t kEndBanner[] = u"*************************  END Norvane Setup  *************************";

int32_t WQIM_CDECL ignoreProgress(const HostProgressNotification*) { return 0; }

// A C++ host whose log callback lets an exception out.
int throwingCalls = 0;
int32_t WQIM_CDECL throwingLog(int32_t, const wqim_char_t*, const wqim_char_t*, const wqim_char_t*, const wqim_char_t*,
                               const wqim_char_t*, ...) {
    ++throwingCalls;
    throw std::runtime_error("the host's log callback throws");
}

class ExportsTest : public ::testing::Test {
protected:
    void TearDown() override {
        ssim_endWorkflow();
        wqimSetLoggerFnPtr(nullptr);
        ssim_endWorkflow();
    }
    std::vector<std::u16string> messages() const {
        std::vector<std::u16string> out;
        for (const auto& line : log.lines())
            out.push_back(line.message);
        return out;
    }

    test::MachineFolders folders;
    test::RecordingLog log;
};

TEST_F(ExportsTest, BannersReachTheHostCallbackWithTheContextTags) {
    wqimSetLoggerFnPtr(test::RecordingLog::callback());
    EXPECT_EQ(ApplicationContext::current(), nullptr) << "installing a callback creates no context";

    HostRequestRecord action{};
    action.name = hostText(u"install");
    EXPECT_EQ(ssim_UserAction(&action), 1);
    EXPECT_EQ(ssim_endWorkflow(), 0);

    ASSERT_EQ(messages(), (std::vector<std::u16string>{kStartBanner, kVersionLine, kEndBanner}));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, 30);
        EXPECT_EQ(line.module, u"WQIM");
        EXPECT_EQ(line.component, u"ApplicationContext");
        EXPECT_EQ(line.extra1, u"");
        EXPECT_EQ(line.extra2, u"");
    }

    // The end of a workflow puts the install log back in the slot.
    log.clear();
    EXPECT_EQ(ssim_UserAction(&action), 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ExportsTest, NullCallbackSilencesTheBanners) {
    wqimSetLoggerFnPtr(nullptr);
    HostRequestRecord action{};
    EXPECT_EQ(ssim_UserAction(&action), 1);
    EXPECT_EQ(ssim_endWorkflow(), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ExportsTest, RefusalsStillCreateTheContext) {
    HostCallbackRecord noCallback{};
    HostRequestRecord named{};
    named.name = hostText(u"install");
    HostRequestRecord unnamed{};
    void* slot = reinterpret_cast<void*>(0x1234);

    struct Case {
        const char* what;
        int32_t (*call)(HostCallbackRecord*, HostRequestRecord*, HostRequestRecord*, void**);
    };
    const Case cases[] = {
        {"start without record", [](HostCallbackRecord*, HostRequestRecord*, HostRequestRecord*, void**) {
             return ssim_startWorkflow(nullptr);
         }},
        {"start without progress callback", [](HostCallbackRecord* r, HostRequestRecord*, HostRequestRecord*, void**) {
             return ssim_startWorkflowWithMode(r, 7);
         }},
        {"action without record", [](HostCallbackRecord*, HostRequestRecord*, HostRequestRecord*, void**) {
             return ssim_UserAction(nullptr);
         }},
        {"action without name", [](HostCallbackRecord*, HostRequestRecord*, HostRequestRecord* u, void**) {
             return ssim_UserAction(u);
         }},
        {"action before any start", [](HostCallbackRecord*, HostRequestRecord* n, HostRequestRecord*, void**) {
             return ssim_UserAction(n);
         }},
        {"query without record", [](HostCallbackRecord*, HostRequestRecord*, HostRequestRecord*, void** s) {
             return ssim_GetInformation(nullptr, s);
         }},
        {"query without name", [](HostCallbackRecord*, HostRequestRecord*, HostRequestRecord* u, void** s) {
             return ssim_GetInformation(u, s);
         }},
        {"query without result slot", [](HostCallbackRecord*, HostRequestRecord* n, HostRequestRecord*, void**) {
             return ssim_GetInformation(n, nullptr);
         }},
        {"query before any start", [](HostCallbackRecord*, HostRequestRecord* n, HostRequestRecord*, void** s) {
             return ssim_GetInformation(n, s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ssim_endWorkflow();
        ASSERT_EQ(ApplicationContext::current(), nullptr);
        EXPECT_EQ(c.call(&noCallback, &named, &unnamed, &slot), 1);
        EXPECT_NE(ApplicationContext::current(), nullptr);
        EXPECT_EQ(slot, reinterpret_cast<void*>(0x1234));
    }
}

TEST_F(ExportsTest, EndWithoutContextSucceedsAndResetsTheSlot) {
    wqimSetLoggerFnPtr(test::RecordingLog::callback());
    EXPECT_EQ(ssim_endWorkflow(), 0);
    EXPECT_EQ(ssim_endWorkflow(), 0);
    HostRequestRecord action{};
    ssim_UserAction(&action);
    EXPECT_TRUE(messages().empty()) << "the next workflow logs into the install log again";
}

TEST_F(ExportsTest, MissingBackendRefusesTheStartAndLaterActions) {
    wqimSetLoggerFnPtr(test::RecordingLog::callback());
    HostCallbackRecord record{&ignoreProgress};
    EXPECT_EQ(ssim_startWorkflow(&record), 1);

    const auto warnings = log.linesContaining(u"Unable to load library at path: ");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, 40);
    EXPECT_EQ(warnings[0].module, u"MIRAUtils");
    EXPECT_EQ(warnings[0].component, u"NativeLibrary");
    EXPECT_NE(warnings[0].message.find(test::u16(folders.backendFolder())), std::u16string::npos);

    HostRequestRecord action{};
    action.name = hostText(u"cancel");
    EXPECT_EQ(ssim_UserAction(&action), 1);
}

TEST_F(ExportsTest, LogCallbackThatThrowsLosesItsLinesOnly) {
    throwingCalls = 0;
    wqimSetLoggerFnPtr(&throwingLog);
    HostRequestRecord action{};
    action.name = hostText(u"install");
    EXPECT_EQ(ssim_UserAction(&action), 1) << "refused for want of a backend, as without the throw";
    EXPECT_NE(ApplicationContext::current(), nullptr);
    EXPECT_EQ(throwingCalls, 2) << "both banners were offered to the host";
    EXPECT_EQ(ssim_endWorkflow(), 0);
    EXPECT_EQ(throwingCalls, 3) << "and the end banner";

    // The context that no longer exists is no longer where lines look for
    // an install log: a backend's worker still holding the library's own
    // callback finds none.
    EXPECT_EQ(installLogSink(WQIM_LEVEL_WARN, hostText(u"WQPIM"), hostText(u"Worker"), hostText(u""), hostText(u""),
                             hostText(u"late line")),
              1);
    // The next workflow logs into Install.log as usual.
    EXPECT_EQ(ssim_UserAction(&action), 1);
    EXPECT_EQ(throwingCalls, 3);
    EXPECT_NE(ApplicationContext::current(), nullptr);
}

} // namespace
} // namespace wqim
