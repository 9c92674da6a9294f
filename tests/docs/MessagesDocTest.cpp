// docs/MESSAGES.md shows what the library writes: every example of this
// platform in it is produced here, through the exports and the progress
// handler, and compared. A mismatch prints the block as it must read;
// with WQIM_MESSAGE_EXAMPLES=<file> every block is also written there, as
// the document holds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BackendHarness.h"
#include "host/BackendProgress.h"
#include "util/HostText.h"
#include "wqpim.h"

namespace wqim::test {
namespace {

#ifdef _WIN32
// Produces the documented examples by driving the library and checks them against the document.
// The request text is read from the test backend's journal after ssim_UserAction; the others start
// as progress records given to onBackendProgress, whose notifications the host callback stores in
// a shared list. Each result is filed under an id, and the ids are compared in both directions, so
// a missing, differing or surplus example fails. The platform name selects which of the document's
// examples apply.
const char kPlatform[] = "windows";
#else
const char kPlatform[] = "linux";
#endif

// Holds copies of the texts because the pointers inside raw need not outlive the callback; read
// only the numbers from raw. The optional members keep a null text apart from an empty one.
struct Seen {
    HostProgressNotification raw;
    std::u16string messageXml;
    std::optional<std::u16string> summaryPath, messageText;
};

// Guards the list between the callback and the test body. It is not recursive, so it must not be
// held while calling into code that may notify the host.
std::mutex seenMutex;
std::vector<Seen> seen;

std::optional<std::u16string> copied(const wqim_char_t* text) {
    return text ? std::optional<std::u16string>(u16Text(text)) : std::nullopt;
}

int WQIM_CDECL record(const HostProgressNotification* n) {
    std::lock_guard<std::mutex> lock(seenMutex);
    seen.push_back({*n, u16Text(n->messageXml), copied(n->summaryPath), copied(n->messageText)});
    return 0;
}

// Removes what may differ between a checkout and the library's output: "a\r\nb\n\n" becomes
// "a\nb". Both the document and the produced texts pass through here, otherwise equal examples
// could compare as different.
std::string unixLines(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A float of the notification in full: no digit of it is lost.
std::string number(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two floats apart. %g drops trailing zeros, so
    // 12.5 prints as 12.5, and 41943040 with its eight digits prints without an exponent.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The examples of one platform in the document: id -> text.
std::map<std::string, std::string> documentedExamples(const std::string& platform) {
    // If the document cannot be opened the text is empty, no example is found, and the test then
    // reports each produced one as missing.
    std::ifstream file(WQIM_MESSAGES_DOCUMENT);
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string text = unixLines(whole.str());
    std::map<std::string, std::string> examples;
    const std::string marker = "<!-- example " + platform + ": ";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t idEnd = text.find(" -->", at);
        const std::string id = text.substr(at + marker.size(), idEnd - at - marker.size());
        const std::size_t open = text.find("```", idEnd);
        // Skips the rest of the fence line, such as the xml or text after the backticks, so the
        // body starts on the next line.
        const std::size_t bodyStart = text.find('\n', open) + 1;
        // The closing fence has to start a line, so backticks inside a line do not end the block.
        // The line break before it is not part of the example.
        const std::size_t close = text.find("\n```", bodyStart - 1);
        examples[id] = text.substr(bodyStart, close - bodyStart);
    }
    return examples;
}

class MessagesDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries of an earlier test must not remain, since deliver() takes the newest one as its
        // own.
        seen.clear();
        ASSERT_EQ(0, ssim_startWorkflow(&callbacks));
    }
    // Runs even when an ASSERT ends the test body early, and before the fixture's members are
    // destroyed, so the workflow ends while the backend and the callback record still exist.
    void TearDown() override { ssim_endWorkflow(); }

    // One record as a backend reports it; what the host's callback saw.
    Seen deliver(int32_t type, int32_t error, float overall, float download, float install, float speed,
                 int64_t size, float time, const char16_t* message) {
        BackendProgressRecord r{};
        r.sessionID = hostText(u"wqpim-session-1");
        r.progressType = type;
        r.errorCode = error;
        r.overallProgressPercentage = overall;
        r.downloadPercentage = download;
        r.installPercentage = install;
        r.downloadSpeed = speed;
        r.sizeDownloaded = size;
        r.timeElapsed = time;
        r.genericProgressMessage = hostText(message);
        onBackendProgress(&r);
        // Taken only after the handler has returned: the callback locks the same mutex, so holding
        // it across the call would deadlock. Reading back() relies on the handler having notified
        // the host before it returns.
        std::lock_guard<std::mutex> lock(seenMutex);
        return seen.back();
    }

    // The notification's fields as the document lists them.
    std::string fields(const Seen& s) const {
        std::string text = "kind " + std::to_string(s.raw.kind) + ", errorCode " + std::to_string(s.raw.errorCode);
        // finalFlag is listed for the final kind only, so the other examples do not show it.
        if (s.raw.kind == WQIM_PROGRESS_KIND_FINAL)
            text += ", finalFlag " + std::to_string(s.raw.finalFlag);
        text += ", overallProgress " + number(s.raw.overallProgress) + ", timeElapsed " + number(s.raw.timeElapsed) +
                ", downloadSpeed " + number(s.raw.downloadSpeed);
        text += "\nmessageText: " + (s.messageText ? utf8(*s.messageText) : std::string("null"));
        std::string path = s.summaryPath ? utf8(*s.summaryPath) : std::string("null");
#ifndef _WIN32
        // The test's own machine folder cannot stand in a fixed document, so this prefix is
        // replaced by the variable's name: with /tmp/m as the folder, /tmp/m/a.log reads
        // $WQIM_COMMON_APPDATA/a.log.
        const std::string machine = folders.commonAppData().string();
        if (path.compare(0, machine.size(), machine) == 0)
            path = "$WQIM_COMMON_APPDATA" + path.substr(machine.size());
#endif
        return text + "\nsummaryPath: " + path;
    }

    std::string message(const Seen& s) const { return unixLines(utf8(s.messageXml)); }

    // The order of these members matters: the backend is installed into folders, and its control
    // needs the installed path. Destruction runs the other way round.
    MachineFolders folders;
    InstalledBackend installed{folders, builtFile(WQIM_TEST_BACKEND_COMPLETE)};
    TestBackendControl backend{installed.path()};
    HostCallbackRecord callbacks{&record};
};

TEST_F(MessagesDocTest, EveryExampleOfThisPlatformIsWhatTheLibraryWrites) {
    std::map<std::string, std::string> produced;

    // The request document as the backend receives it.
    backend.configure(0);
#ifdef _WIN32
    const std::u16string folder = u"C:\\Skyline";
#else
    const std::u16string folder = u"/opt/skyline";
#endif
    Request install(u"install", u"<DriverInfo><RequestInfo><ProductCode>SKY-EDITOR</ProductCode></RequestInfo></DriverInfo>");
    // A copy, so that folder and language can be added to what Request filled in. Its texts still
    // come from install, which must outlive the call. The name hides the callback function within
    // this test.
    HostRequestRecord record = *install.get();
    record.installFolder = hostText(folder);
    record.installLanguage = hostText(u"en_US");
    ASSERT_EQ(0, ssim_UserAction(&record));
    std::string journal;
    // The request may itself contain line breaks, so the journal's lines are joined again before
    // the text is cut out.
    for (const std::string& line : backend.journal())
        journal += (journal.empty() ? "" : "\n") + line;
    // The entry for creating a session has no text, so the first match belongs to the install
    // call. Everything after it is taken, so that call must be the last in the journal.
    const std::size_t text = journal.find(" text=");
    ASSERT_NE(text, std::string::npos) << journal;
    produced["request"] = unixLines(journal.substr(text + 6));

    // The figures agree with each other: 10485760 in 0.25 is a speed of 41943040, and it is 25% of
    // the 41943040 that later steps report as the size. Such values are exact as floats, so they
    // print without stray digits.
    const Seen download = deliver(WQPIM_PROGRESS_DOWNLOAD, 0, 12.5f, 25.0f, 0.0f, 41943040.0f, 10485760, 0.25f,
                                  u"Downloading: 25% of the package");
    produced["download"] = message(download);
    produced["download-notification"] = fields(download);

    const Seen step = deliver(WQPIM_PROGRESS_INSTALL, 0, 75.0f, 100.0f, 50.0f, 0.0f, 41943040, 1.5f,
                              u"<progressInfo><phase>install</phase><phasePercent>50</phasePercent></progressInfo>");
    produced["install-step"] = message(step);

    const Seen succeeded = deliver(WQPIM_PROGRESS_SUCCEEDED, 0, 100.0f, 100.0f, 100.0f, 0.0f, 41943040, 2.75f,
                                   u"install completed");
    produced["succeeded"] = message(succeeded);
    produced["succeeded-notification"] = fields(succeeded);

    const Seen conflict = deliver(WQPIM_PROGRESS_FAILED, WQPIM_ERROR_CONFLICTING_PROCESSES, 0.5f, 1.0f, 0.0f, 0.0f,
                                  0, 0.125f,
                                  u"<errorData><conflictingProcesses><process>Skyline Editor</process>"
                                  u"<process>Skyline Viewer</process></conflictingProcesses></errorData>");
    produced["conflict"] = message(conflict);
    produced["conflict-notification"] = fields(conflict);

    const Seen unavailable = deliver(WQPIM_PROGRESS_FAILED, WQPIM_RESULT_UNAVAILABLE, 50.0f, 100.0f, 0.0f, 0.0f,
                                     41943040, 1.0f, u"install failed with error 101");
    produced["unavailable"] = message(unavailable);
    produced["unavailable-notification"] = fields(unavailable);

    // Written before the comparison, so the new blocks are available even when the test fails.
    // Binary mode keeps the line ends as they are on Windows too.
    if (const char* file = std::getenv("WQIM_MESSAGE_EXAMPLES")) {
        std::ofstream out(file, std::ios::binary);
        for (const auto& [id, actual] : produced)
            out << "<!-- example " << kPlatform << ": " << id << " -->\n```"
                << (id.find("notification") == std::string::npos ? "xml" : "text") << "\n" << actual << "\n```\n\n";
    }
    const std::map<std::string, std::string> documented = documentedExamples(kPlatform);
    // None of these checks stops the test, so one run shows each block that has to change.
    for (const auto& [id, actual] : produced) {
        const auto found = documented.find(id);
        if (found == documented.end())
            ADD_FAILURE() << "docs/MESSAGES.md has no example " << kPlatform << ": " << id << "; it reads\n" << actual;
        else
            EXPECT_EQ(found->second, actual) << "the example " << kPlatform << ": " << id
                                             << " of docs/MESSAGES.md must read\n" << actual;
    }
    // The reverse direction catches an example whose id was renamed or that is no longer produced.
    for (const auto& [id, text] : documented)
        EXPECT_TRUE(produced.count(id)) << "docs/MESSAGES.md shows an example " << id << " that no test produces";
}

} // namespace
} // namespace wqim::test
