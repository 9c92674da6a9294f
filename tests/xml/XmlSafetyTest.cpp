// Hostile documents: entities, document types, depth, size.
#include <gtest/gtest.h>

#include <thread>
#include <string>
#include <vector>

#include "HostileXml.h"
#include "UtilityLogFixture.h"
#include "xml/XMLParser.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#endif

namespace wqim {
namespace {

using XmlSafetyTest = test::UtilityLogFixture;

TEST_F(XmlSafetyTest, DocumentTypesAndEntitiesAreNeverProcessed) {
    const test::SecretFile secret;
    const std::vector<test::HostileDocument> documents = test::hostileDocuments(secret, u"r");
    for (const test::HostileDocument& document : documents) {
        SCOPED_TRACE(document.what);
        XMLParser parser;
        EXPECT_FALSE(parser.initWithXMLString(document.text));
        std::u16string out;
        EXPECT_FALSE(parser.getXMLString(out));
        EXPECT_EQ(out.find(test::kSecret), std::u16string::npos);
    }
    // Only the "not initialized" lines of getXMLString, nothing else.
    EXPECT_EQ(log.lines().size(), documents.size());
}

TEST_F(XmlSafetyTest, EntityLikeTextInCommentsAndSectionsIsPlainText) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(
        u"<!-- <!DOCTYPE x> &x; --><r><![CDATA[<!ENTITY x 'y'> &x;]]><!-- &y; --><?pi &z;?></r>"));
    std::u16string text;
    ASSERT_TRUE(parser.getNodeTextFromList(parser.getNodeListForXPath(u"/r"), 0, text));
    EXPECT_EQ(text, u"<!ENTITY x 'y'> &x;");
}

TEST_F(XmlSafetyTest, NestingDepthIsBounded) {
    // Deep enough for any real request or message, and the same everywhere.
    for (const std::size_t depth : {std::size_t{200}, std::size_t{255}}) {
        SCOPED_TRACE(depth);
        XMLParser parser;
        ASSERT_TRUE(parser.initWithXMLString(test::nestedElements(depth, u"<process>p</process>")));
        EXPECT_TRUE(parser.nodeExistsXPath(u"//process"));
        std::u16string out;
        EXPECT_TRUE(parser.getXMLString(out));
    }

    for (const std::size_t depth : {std::size_t{257}, std::size_t{100000}}) {
        SCOPED_TRACE(depth);
        XMLParser deep;
        EXPECT_FALSE(deep.initWithXMLString(test::nestedElements(depth, u"<process>p</process>")));
        EXPECT_FALSE(deep.nodeExistsXPath(u"//process"));
    }
    // Unclosed elements are refused as well, however many there are.
    EXPECT_FALSE(XMLParser().initWithXMLString(std::u16string(200000, u'<') + u"a>"));
    std::u16string opened;
    for (int i = 0; i < 100000; ++i)
        opened += u"<a>";
    EXPECT_FALSE(XMLParser().initWithXMLString(opened));
}

TEST_F(XmlSafetyTest, MegabyteDocumentsWork) {
    std::u16string text = u"<errorData><conflictingProcesses>";
    const int kProcesses = 100000;
    for (int i = 0; i < kProcesses; ++i)
        text += u"<process id=\"" + test::u16(std::to_string(i)) + u"\">Program name number " +
                test::u16(std::to_string(i)) + u" &amp; more</process>";
    text += u"</conflictingProcesses></errorData>";
    ASSERT_GT(text.size(), 4000000u);

    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(text));
    int32_t count = 0;
    const XMLNodeListRef list = parser.getNodeListForXPath(u"//errorData/conflictingProcesses/process", &count);
    EXPECT_EQ(count, kProcesses);
    std::u16string last;
    ASSERT_TRUE(parser.getNodeTextFromList(list, kProcesses - 1, last));
    EXPECT_EQ(last, u"Program name number 99999 & more");
    std::u16string out;
    ASSERT_TRUE(parser.getXMLString(out));
    EXPECT_GT(out.size(), text.size() - 1000);

    text.insert(text.size() / 2, u"<");  // one stray character makes it ill-formed
    EXPECT_FALSE(XMLParser().initWithXMLString(text));
    EXPECT_TRUE(log.lines().empty());
}

#ifdef _WIN32
// The component runtime is initialised by the parser only on a thread that
// has none, and undone exactly once on destruction.
TEST(XmlRuntimeTest, ParserInitialisesTheRuntimeOnlyWhenTheThreadHasNone) {
    HRESULT whileAlive = E_FAIL, afterwards = E_FAIL;
    bool loaded = false;
    std::thread([&] {
        {
            XMLParser parser;
            loaded = parser.initWithXMLString(u"<r/>");
            whileAlive = CoInitialize(nullptr);  // S_FALSE: the parser's apartment is there
            if (SUCCEEDED(whileAlive))
                CoUninitialize();
        }
        afterwards = CoInitialize(nullptr);  // S_OK: the parser undid its own
        if (SUCCEEDED(afterwards))
            CoUninitialize();
    }).join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(whileAlive, S_FALSE);
    EXPECT_EQ(afterwards, S_OK);

    HRESULT stillThere = E_FAIL;
    std::thread([&] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        {
            XMLParser parser;
            loaded = parser.initWithXMLString(u"<r/>");
        }
        stillThere = CoInitialize(nullptr);  // S_FALSE: the thread's own apartment was left alone
        CoUninitialize();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(stillThere, S_FALSE);
}
#endif

} // namespace
} // namespace wqim
