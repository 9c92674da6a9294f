// The request document as the backend receives it for "install" and "update".
#include <gtest/gtest.h>

#include <string>

#include "HostileXml.h"
#include "XmlText.h"
#include "backend/RequestRewrite.h"
#include "util/HostText.h"
#include "wqim.h"
#include "xml/XMLParser.h"

namespace wqim {
namespace {

using test::compactXml;

// Runs request documents through rewriteRequest and compares the text that comes back with a
// literal, or, for hostile input, with limits it must keep. The helper below packs a document, a
// folder and a language into a record; most tests go through it and pass the result to compactXml
// before comparing. The cases cover documents that gain elements, text that is returned as it
// came, values XML cannot hold, and a very large document. The tests share no state, so their
// order does not matter.
std::u16string rewrite(const std::u16string& data, const char16_t* folder = nullptr,
                       const char16_t* language = nullptr) {
    // Value-initialised, so a field not set below reaches rewriteRequest as zero or null instead
    // of garbage.
    HostRequestRecord record{};
    record.name = hostText(u"install");
    record.data = hostText(data.c_str());
    // Null and empty mean different things here. A null folder adds no InstallDir, while u"" adds
    // an empty one, as the table below expects; the language works the same way. That is why both
    // parameters default to null and not to u"".
    record.installFolder = hostText(folder);
    record.installLanguage = hostText(language);
    return rewriteRequest(record);
}

TEST(RequestRewriteTest, AddsWhatIsMissingAfterTheExistingChildren) {
    struct Case {
        const char* what;
        const char16_t* data;
        const char16_t* folder;
        const char16_t* language;
        const char16_t* expected;
    };
    // Additions go at the end of RequestInfo in a fixed order: InstallDir, InstallLanguage,
    // deleteUserPreferences. The first two are skipped when the element is already there: with
    // D:\Own in the document and C:\Apps in the record, D:\Own stays and only the language and the
    // flag are appended. The flag is added regardless, so a document that says true ends with true
    // followed by false.
    const Case cases[] = {
        {"folder and language into an empty RequestInfo", u"<DriverInfo><RequestInfo/></DriverInfo>",
         u"C:\\Apps", u"de_DE",
         u"<DriverInfo><RequestInfo><InstallDir>C:\\Apps</InstallDir><InstallLanguage>de_DE</InstallLanguage>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"own InstallDir is kept, the language still added",
         u"<DriverInfo><RequestInfo><InstallDir>D:\\Own</InstallDir></RequestInfo></DriverInfo>", u"C:\\Apps",
         u"fr_FR",
         u"<DriverInfo><RequestInfo><InstallDir>D:\\Own</InstallDir><InstallLanguage>fr_FR</InstallLanguage>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"own InstallLanguage is kept",
         u"<DriverInfo><RequestInfo><InstallLanguage>ja_JP</InstallLanguage></RequestInfo></DriverInfo>", nullptr,
         u"fr_FR",
         u"<DriverInfo><RequestInfo><InstallLanguage>ja_JP</InstallLanguage>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"a second deleteUserPreferences comes last",
         u"<DriverInfo><RequestInfo><deleteUserPreferences>true</deleteUserPreferences></RequestInfo></DriverInfo>",
         nullptr, nullptr,
         u"<DriverInfo><RequestInfo><deleteUserPreferences>true</deleteUserPreferences>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"empty DriverInfo gains RequestInfo", u"<DriverInfo/>", nullptr, nullptr,
         u"<DriverInfo><RequestInfo><deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"other children and content stay in place",
         u"<DriverInfo><Product>A &amp; B</Product><RequestInfo><Mode>silent</Mode></RequestInfo><Tail/></DriverInfo>",
         u"C:\\Apps", nullptr,
         u"<DriverInfo><Product>A &amp; B</Product><RequestInfo><Mode>silent</Mode><InstallDir>C:\\Apps</InstallDir>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo><Tail/></DriverInfo>"},
        {"the first of two RequestInfo is used",
         u"<DriverInfo><RequestInfo><n>1</n></RequestInfo><RequestInfo><n>2</n></RequestInfo></DriverInfo>", nullptr,
         nullptr,
         u"<DriverInfo><RequestInfo><n>1</n><deleteUserPreferences>false</deleteUserPreferences></RequestInfo>"
         u"<RequestInfo><n>2</n></RequestInfo></DriverInfo>"},
        {"empty folder and language are added as empty elements", u"<DriverInfo><RequestInfo/></DriverInfo>", u"",
         u"",
         u"<DriverInfo><RequestInfo><InstallDir/><InstallLanguage/>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"values are escaped", u"<DriverInfo><RequestInfo/></DriverInfo>", u"C:\\R&D <new>", nullptr,
         u"<DriverInfo><RequestInfo><InstallDir>C:\\R&amp;D &lt;new&gt;</InstallDir>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        // The queries are absolute: under another document element everything
        // counts as missing.
        {"another document element gets its own RequestInfo",
         u"<Request><RequestInfo><InstallDir>D:\\Own</InstallDir></RequestInfo></Request>", u"C:\\Apps", u"de_DE",
         u"<Request><RequestInfo><InstallDir>D:\\Own</InstallDir></RequestInfo><RequestInfo>"
         u"<InstallDir>C:\\Apps</InstallDir><InstallLanguage>de_DE</InstallLanguage>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></Request>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the actual side goes through compactXml, so an expected text must be written
        // without line breaks or indentation between elements. EXPECT lets the remaining rows run
        // after a mismatch.
        EXPECT_EQ(compactXml(rewrite(c.data, c.folder, c.language)), c.expected);
    }
}

TEST(RequestRewriteTest, TextThatDoesNotParseGoesOutUnchanged) {
    // Each text fails to be well-formed XML in its own way: no document element, bare text, a
    // RequestInfo that is never closed, and a second document element.
    const std::u16string cases[] = {
        u"",
        u"install everything",
        u"<DriverInfo><RequestInfo></DriverInfo>",
        u"<DriverInfo/><DriverInfo/>",
    };
    for (const std::u16string& data : cases) {
        SCOPED_TRACE(test::utf8(data));
        // Compared without compactXml, because the text must come back character for character.
        // Folder and language are given on purpose: they must be dropped too, not attached to text
        // that has no place for them.
        EXPECT_EQ(rewrite(data, u"C:\\Apps", u"de_DE"), data);
    }
}

TEST(RequestRewriteTest, NullDataGivesEmptyText) {
    // Built by hand because the helper takes a string and so cannot pass null data. The folder is
    // set to show that it alone does not bring a document into being.
    HostRequestRecord record{};
    record.installFolder = hostText(u"C:\\Apps");
    EXPECT_EQ(rewriteRequest(record), u"");
}

// Either the document comes back untouched or it is rewritten; what matters
// is that nothing is fetched, nothing expands without bound and nothing
// crashes.
TEST(RequestRewriteTest, HostileDocumentsAreRefusedOrRewrittenHarmlessly) {
    // Declared outside the loop so that it outlives each rewrite; the search for kSecret below
    // means little once its source is gone.
    const test::SecretFile secret;
    for (const auto& c : test::hostileDocuments(secret, u"DriverInfo", u"<RequestInfo/><x>", u"</x>")) {
        SCOPED_TRACE(c.what);
        const std::u16string out = rewrite(c.text, u"C:\\Apps", nullptr);
        EXPECT_EQ(out.find(test::kSecret), std::u16string::npos);
        // Output equal to the input counts as a refusal and needs no further check. Anything else
        // must be a real rewrite, which the added flag proves.
        if (out != c.text) {
            EXPECT_NE(out.find(u"<deleteUserPreferences>false</deleteUserPreferences>"), std::u16string::npos);
            // The allowance is ample: InstallDir with C:\Apps takes 32 characters and the flag
            // element 52, together 84. The rest is room for a new RequestInfo and layout, while
            // expanded entities would soon exceed it.
            EXPECT_LT(out.size(), c.text.size() + 1000) << "entities must not expand";
        }
    }
}

// XML cannot carry a control character, not even as a character reference:
// such a value is left out rather than sent in a document the backend
// cannot parse, and the flag still goes with the request. An unpaired
// surrogate becomes U+FFFD.
TEST(RequestRewriteTest, ValuesXmlCannotCarryAreLeftOut) {
    const std::u16string control = std::u16string(u"C:\\Apps") + char16_t(0x01) + u"Old";
    const std::u16string surrogate = std::u16string(u"de") + char16_t(0xD800);
    struct Case {
        const char* what;
        const char16_t* folder;
        const char16_t* language;
        const char16_t* expected;
    };
    // The rows keep c_str() pointers into the two strings above, so those must stay alive and
    // unchanged until the loop ends.
    const Case cases[] = {
        {"control character in the folder", control.c_str(), u"de_DE",
         u"<DriverInfo><RequestInfo><InstallLanguage>de_DE</InstallLanguage>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
        {"unpaired surrogate in the language", u"C:\\Apps", surrogate.c_str(),
         u"<DriverInfo><RequestInfo><InstallDir>C:\\Apps</InstallDir><InstallLanguage>de\uFFFD</InstallLanguage>"
         u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string out = rewrite(u"<DriverInfo><RequestInfo/></DriverInfo>", c.folder, c.language);
        // Checks that the output parses at all, separately from its content, and prints the text
        // when it does not.
        EXPECT_TRUE(XMLParser().initWithXMLString(out)) << test::utf8(out);
        EXPECT_EQ(compactXml(out), c.expected);
    }
}

TEST(RequestRewriteTest, MegabyteDocumentIsRewritten) {
    // 4194304 characters, 8 MiB as UTF-16. RequestInfo stands after the blob, so the rewrite has
    // to get past all of it to find the place for its additions, and the blob must come out whole.
    const std::u16string blob(4 * 1024 * 1024, u'x');
    const std::u16string data = u"<DriverInfo><Blob>" + blob + u"</Blob><RequestInfo/></DriverInfo>";
    EXPECT_EQ(compactXml(rewrite(data, nullptr, u"de_DE")),
              u"<DriverInfo><Blob>" + blob +
                  u"</Blob><RequestInfo><InstallLanguage>de_DE</InstallLanguage>"
                  u"<deleteUserPreferences>false</deleteUserPreferences></RequestInfo></DriverInfo>");
}

} // namespace
} // namespace wqim
