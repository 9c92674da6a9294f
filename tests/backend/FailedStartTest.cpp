// A start that cannot find, load or bind the backend explains itself: an
// ERROR record in Install.log with the path and the loader's own words (or
// the entry points missing), a summary block with "Exit Code: 1" that counts
// it, and a Summary.htm of this workflow, not of an earlier one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "BackendHarness.h"
#include "Files.h"
#include "LogText.h"
#include "MachineFolders.h"
#include "UtilityLogFixture.h"
#include "platform/DynamicLibrary.h"
#include "wqim.h"

namespace wqim::test {
namespace {

namespace fs = std::filesystem;

struct Row {
    const char* what;
    const char* library;  // put at the backend's path; null: nothing there
    const char* garbage;  // or these bytes
    // The rest of the ERROR's message after the path, as a pattern.
    const char* says;
    bool loadWarning;     // the loader's WARN of the utilities comes first
};

#ifdef _WIN32
// The system's message and its code: ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT.
#define NO_FILE ": .+ \\(error 126\\)"
#define NOT_A_LIBRARY ": .+ \\(error 193\\)"
#define NO_DEPENDENCY ": .+ \\(error 126\\)"
#else
// dlerror's words and the file's errno: ENOENT, or ENOEXEC when it is there.
#define NO_FILE ": .*: cannot open shared object file: No such file or directory \\(error 2\\)"
#define NOT_A_LIBRARY ": .*: invalid ELF header \\(error 8\\)"
#define NO_DEPENDENCY ": test_backend_dependency.so: cannot open shared object file: .* \\(error 8\\)"
#endif

const Row kRows[] = {
    {"missing file", nullptr, nullptr, " cannot be loaded" NO_FILE, true},
    {"not a library", nullptr, "this is a text file, not a library, and longer than the header of one\n",
     " cannot be loaded" NOT_A_LIBRARY, true},
    {"missing entry points", WQIM_TEST_BACKEND_PARTIAL, nullptr,
     " lacks 9 of its 12 entry points: wqpimDownloadProduct, wqpimUnInstallProduct, wqpimRepairProduct, "
     "wqpimControlProgress, wqpimLaunchProduct, wqpimCheckForUpdate, wqpimGetAvailableUpdateInfo, "
     "wqpimAreUpdatesEnabled, wqpimCheckAndReportConflictingProcess",
     false},
    // Last: Wine keeps a library whose dependency it does not find mapped,
    // so that no later row could put its file at the backend's path.
    {"missing dependency", WQIM_TEST_BACKEND_DEPENDENT, nullptr, " cannot be loaded" NO_DEPENDENCY, true},
};

class FailedStartTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(installLogPath(folders), ignored);  // the Wine prefix keeps them between runs
        fs::create_directories(summaryPath().parent_path());
        writeBytes(summaryPath(), "<PRE>Exit Code: 1603 of an earlier workflow</PRE>");
        fs::create_directories(backendPath().parent_path());
        fs::remove(backendPath(), ignored);
        if (GetParam().library)
            fs::copy_file(builtFile(GetParam().library), backendPath(), fs::copy_options::overwrite_existing);
        else if (GetParam().garbage)
            writeBytes(backendPath(), GetParam().garbage);
    }
    void TearDown() override {
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(backendPath(), ignored);
    }

    fs::path backendPath() const {
        return folders.backendFolder() / fs::path(std::u16string(platform::backendLibraryFileName()));
    }
    fs::path summaryPath() const { return folders.commonAppData() / "Norvane" / "Installer" / "Summary.htm"; }

    MachineFolders folders;
    NotificationRecorder notes;
    HostCallbackRecord host{NotificationRecorder::callback()};
};

TEST_P(FailedStartTest, InstallLogSummaryAndSummaryFileSayWhy) {
    const Row& row = GetParam();
    EXPECT_EQ(ssim_startWorkflow(&host), 1);

    // Summary.htm at once, for this workflow.
    const std::string page = fileBytes(summaryPath());
    EXPECT_EQ(page.rfind("<PRE>Exit Code: 1\r\n", 0), 0u) << page;
    const std::regex why(regexQuoted("The workflow cannot start: the backend " + utf8(u16(backendPath()))) + row.says);
    const std::regex entry("\r\nERROR: " + regexQuoted("The workflow cannot start: the backend ") + ".*\r\n");
    EXPECT_TRUE(std::regex_search(page, entry)) << page;
    EXPECT_EQ(page.find("of an earlier workflow"), std::string::npos);
    EXPECT_TRUE(notes.all().empty()) << "a start that fails notifies nothing";

    EXPECT_EQ(ssim_endWorkflow(), 0);
    const LogText log = readLogText(installLogPath(folders));
    std::vector<std::string> errors, warnings;
    for (const std::string& line : log.lines) {
        if (line.find(" | [ERROR] | ") != std::string::npos)
            errors.push_back(recordMessage(line));
        if (line.find(" | [WARN] | ") != std::string::npos && line.find(" | NativeLibrary | ") != std::string::npos)
            warnings.push_back(recordMessage(line));
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(std::regex_match(errors[0], why)) << errors[0];
    // The loader's warning of the utilities keeps its text and level.
    ASSERT_EQ(warnings.size(), row.loadWarning ? 1u : 0u);
    if (row.loadWarning) {
        EXPECT_EQ(warnings[0].rfind("Unable to load library at path: " + utf8(u16(backendPath())) + ". Error: ", 0),
                  0u);
    }

    // The summary block at the end: the exit code, the counts, the entries.
    const auto exitLine = std::find_if(log.lines.begin(), log.lines.end(),
                                       [](const std::string& l) { return recordMessage(l) == "Exit Code: 1"; });
    ASSERT_NE(exitLine, log.lines.end());
    const std::string counts = std::string(" - 0 fatal error(s), 1 error(s), ") + (row.loadWarning ? "1" : "0") +
                               " warnings(s) ";
    EXPECT_NE(std::find(exitLine, log.lines.end(), counts), log.lines.end());
    EXPECT_NE(std::find(exitLine, log.lines.end(), "ERROR: " + errors[0]), log.lines.end());
}

// The start's other failures say why alike: no progress callback, and a
// session the backend refuses, whose result is the exit code.
class StartRefusedTest : public BackendFixture {
protected:
    StartRefusedTest() : BackendFixture(WQIM_TEST_BACKEND_COMPLETE) {}
    std::string summaryFile() const {
        return fileBytes(folders.commonAppData() / "Norvane" / "Installer" / "Summary.htm");
    }
    TestBackendControl backend{installed.path()};
};

TEST_F(StartRefusedTest, WithoutCallbackOrSessionSaysWhy) {
    HostCallbackRecord noCallback{nullptr};
    EXPECT_EQ(ssim_startWorkflow(&noCallback), 1);
    std::string page = summaryFile();
    EXPECT_EQ(page.rfind("<PRE>Exit Code: 1\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("\r\nERROR: The workflow cannot start: the host gave no progress callback\r\n"),
              std::string::npos)
        << page;

    backend.configure(1603);
    EXPECT_EQ(ssim_startWorkflow(&host), 1603);
    page = summaryFile();
    EXPECT_EQ(page.rfind("<PRE>Exit Code: 1603\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("\r\nERROR: The workflow cannot start: the backend's session was not created "
                        "(wqpimCreateSession returned 1603)\r\n"),
              std::string::npos)
        << page;
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedStartTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace wqim::test
