// The display text of conflicting processes for a final event with error 131.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostileXml.h"
#include "backend/ConflictingProcessReport.h"
#include "util/HostText.h"
#include "wqim.h"

namespace wqim {
namespace {

// Checks the markup that the host is given for the list of programs in the way of an installation.
// Each test goes through report(), which puts an error code and a message into an otherwise zeroed
// notification of kind 4 and hands it to buildConflictingProcessReport. One test pins the exact
// markup, one the inputs that must give an empty string, and one the limits that hold for hostile
// documents. The tests share no changing state, so their order does not matter.
std::u16string report(int32_t errorCode, const char16_t* message) {
    HostProgressNotification n{};
    n.kind = 4;
    n.errorCode = errorCode;
    n.messageText = hostText(message);
    return buildConflictingProcessReport(n);
}

// A well-formed list, so that in the rows below that vary the error code nothing but the code can
// empty the report.
const char16_t kTwo[] =
    u"<errorData><conflictingProcesses><process>A</process><process>B</process></conflictingProcesses></errorData>";

TEST(ConflictingProcessReportTest, ListsEveryProcessInDocumentOrder) {
    struct Case {
        const char* what;
        const char16_t* message;
        const char16_t* expected;
    };
    // The report opens with one escaped line break, and each name adds a dash, the name and
    // another break. A document that parses but has no name on the path therefore still gives a
    // single break, not an empty string.
    const Case cases[] = {
        {"two processes", kTwo, u"<conflictingProcess>&lt;br&gt;- A&lt;br&gt;- B&lt;br&gt;</conflictingProcess>"},
        {"lists anywhere in the document",
         u"<?xml version=\"1.0\"?><r><x><errorData><conflictingProcesses><process>Editor</process>"
         u"</conflictingProcesses></errorData></x><errorData><conflictingProcesses><process>Viewer</process>"
         u"</conflictingProcesses><conflictingProcesses><process>Agent</process></conflictingProcesses>"
         u"</errorData></r>",
         u"<conflictingProcess>&lt;br&gt;- Editor&lt;br&gt;- Viewer&lt;br&gt;- Agent&lt;br&gt;</conflictingProcess>"},
        {"the text of nested markup", u"<errorData><conflictingProcesses><process>Photo <b>Lab</b> 7</process>"
                                      u"</conflictingProcesses></errorData>",
         u"<conflictingProcess>&lt;br&gt;- Photo Lab 7&lt;br&gt;</conflictingProcess>"},
        {"no process element", u"<errorData><conflictingProcesses/></errorData>",
         u"<conflictingProcess>&lt;br&gt;</conflictingProcess>"},
        {"process elements off the path",
         u"<r><process>X</process><errorData><process>Y</process></errorData>"
         u"<conflictingProcesses><process>Z</process></conflictingProcesses></r>",
         u"<conflictingProcess>&lt;br&gt;</conflictingProcess>"},
        // The fragment goes to the host as markup: names must not break it.
        {"markup characters in names",
         u"<errorData><conflictingProcesses><process>AT&amp;T Updater</process><process>&lt;beta&gt; tool</process>"
         u"<process>a &gt; b</process></conflictingProcesses></errorData>",
         u"<conflictingProcess>&lt;br&gt;- AT&amp;T Updater&lt;br&gt;- &lt;beta&gt; tool&lt;br&gt;- a &gt; b"
         u"&lt;br&gt;</conflictingProcess>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(report(131, c.message), c.expected);
    }
}

TEST(ConflictingProcessReportTest, EmptyUnlessErrorIs131AndTheMessageParses) {
    struct Case {
        const char* what;
        int32_t errorCode;
        const char16_t* message;
    };
    // The first five rows keep a good list and vary the code; the last four keep 131 and vary the
    // message.
    const Case cases[] = {
        {"error 0", 0, kTwo},
        {"error 1 (101 mapped)", 1, kTwo},
        {"error 130", 130, kTwo},
        {"error 132", 132, kTwo},
        {"error -131", -131, kTwo},
        {"plain text", 131, u"Please close A and B"},
        {"not well-formed", 131, u"<errorData><conflictingProcesses><process>A</process></errorData>"},
        {"empty text", 131, u""},
        {"no text", 131, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty means that there is no report, and the final event then carries the backend's own
        // text, as ProgressHandlerTest shows for plain text with 131.
        EXPECT_EQ(report(c.errorCode, c.message), u"");
    }
}

TEST(ConflictingProcessReportTest, HostileMessagesGiveABoundedReportWithoutFileContents) {
    const test::SecretFile secret;
    const std::u16string list = u"<errorData><conflictingProcesses><process>A</process></conflictingProcesses></errorData>";
    std::vector<test::HostileDocument> cases = test::hostileDocuments(
        secret, u"errorData", u"<conflictingProcesses><process>", u"</process></conflictingProcesses>");
    // Here and in the next case a good list stands before the bulk. Whether its name is reported
    // is left open: just the secret and the size are checked.
    cases.push_back({"100000 levels deep after a list", u"<r>" + list + test::nestedElements(100000) + u"</r>"});
    cases.push_back({"a megabyte of blanks", u"<r>" + list + std::u16string(1024 * 1024, u' ') + u"</r>"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string out = report(131, c.text.c_str());
        EXPECT_EQ(out.find(test::kSecret), std::u16string::npos);
        // A report with the single name A takes 64 characters, so 1000 leaves ample room and still
        // catches any copying of the bulk.
        EXPECT_LT(out.size(), 1000u);
    }
}

} // namespace
} // namespace wqim
