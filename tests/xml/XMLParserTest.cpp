/*
 * Checks the behaviour of XMLParser that its callers depend on: what it accepts as a document,
 * what its queries and edits return, what it logs, and what it writes back out. A typical test
 * loads a text with initWithXMLString, takes element or list handles from it, edits through those
 * handles and compares the serialised result. The fixture's log is shared by everything in one
 * test, so a test clears it between steps and then expects either no lines or exactly one. Output
 * variables are preset to a marker such as "unchanged", which shows whether a failing call touched
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MachineFolders.h"
#include "UtilityLogFixture.h"
#include "XmlText.h"
#include "xml/XMLParser.h"

namespace wqim {
namespace {

using test::compactXml;
using test::utf8;

// Three shapes of entry: plain text, text spread over two child elements with a hyphen between
// them, and plain text again. The middle one tells the text of all descendants apart from the text
// of the first child alone.
const char16_t kProcesses[] =
    u"<root><errorData><code>131</code><conflictingProcesses>"
    u"<process id=\"1\">Alpha Reader</process>"
    u"<process id=\"2\"><name>Beta</name>-<name>Viewer</name></process>"
    u"<process id=\"3\">Gamma</process>"
    u"</conflictingProcesses></errorData></root>";

// Adds serialising helpers to the log fixture. The helpers return a value, and ASSERT_ macros work
// only in functions returning void, so they use EXPECT_ and carry on with an empty string after a
// failure.
class XMLParserTest : public test::UtilityLogFixture {
protected:
    XMLParserTest() : UtilityLogFixture(u"XMLParser") {}

    // Gives the document as UTF-8 in the compact form the expected strings are written in, so a
    // test compares elements and text and not the layout a component chose.
    std::string markup(XMLParser& parser) {
        std::u16string text;
        EXPECT_TRUE(parser.getXMLString(text));
        return utf8(compactXml(text));
    }

    // The text at the query once the document is written out and read again.
    std::u16string textAfterRoundTrip(XMLParser& parser, const std::u16string& query) {
        // The text goes through two parsers: the first writes it, a second one reads it and
        // answers the query. A character that is written in a form the reader normalises therefore
        // shows up as a difference.
        std::u16string serialised;
        EXPECT_TRUE(parser.getXMLString(serialised));
        XMLParser again;
        EXPECT_TRUE(again.initWithXMLString(serialised)) << utf8(serialised);
        std::u16string text;
        // Takes the first match of the query. The serialised document is added to the failure
        // message because the parser that held it is usually not at fault by itself: the written
        // form is what has to be looked at.
        EXPECT_TRUE(again.getNodeTextFromList(again.getNodeListForXPath(query), 0, text)) << utf8(serialised);
        return text;
    }
};

// The smallest useful document: an empty root must load, be found by an absolute query and come
// back unchanged, all without a line in the log.
TEST_F(XMLParserTest, ProgressDataDocumentRoundTrips) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<ProgressData/>"));
    XMLElementRef root;
    ASSERT_TRUE(parser.getRootNode(root));
    EXPECT_FALSE(root.empty());
    EXPECT_EQ(markup(parser), "<ProgressData/>");
    EXPECT_TRUE(parser.nodeExistsXPath(u"/ProgressData"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(XMLParserTest, TextThatIsNotLoadedLeavesTheParserAsItWas) {
    // Empty and non-XML texts, unbalanced or multiple roots, text outside the root, bad
    // references, forbidden characters and unpaired surrogates. The last three are put together
    // from code units, since a literal cannot spell half a surrogate pair.
    const std::vector<std::u16string> refused = {
        u"",
        u"not xml",
        u"<a>",
        u"<a></b>",
        u"<a/><b/>",
        u"text<a/>",
        u"<a/>tail",
        u"<a>&undeclared;</a>",
        u"<a>&#0;</a>",
        u"<a b='<'/>",
        u"<a>\x01</a>",
        std::u16string(u"<a>") + char16_t(0xD800) + u"</a>",  // unpaired high surrogate
        std::u16string(u"<a>") + char16_t(0xDC00) + u"x</a>", // unpaired low surrogate
        std::u16string(u"<a b='") + char16_t(0xD83D) + u"'/>",
    };
    // Each text is tried on a parser that never held a document and on one that does, because a
    // refusal must leave both in the state they were in.
    for (const std::u16string& text : refused) {
        SCOPED_TRACE(utf8(text));
        XMLParser fresh;
        EXPECT_FALSE(fresh.initWithXMLString(text));
        EXPECT_TRUE(log.lines().empty());
        // The refused load must leave the parser without a document, so serialising fails too. The
        // preset value proves that the output string is not cleared on the way.
        std::u16string out = u"unchanged";
        EXPECT_FALSE(fresh.getXMLString(out));
        EXPECT_EQ(out, u"unchanged");
        // The line comes from getXMLString alone: the refused load before it logged nothing. The
        // expected text is a regular expression, hence the escaped dots.
        expectSingleLine(20, "getXMLString \\.\\.\\. XMLParser not Initialized \\.\\.\\.");
        log.clear();

        // Loading over a held document has to be all or nothing. If the old document were dropped
        // before the new text is known to be good, markup would not give the kept element here.
        XMLParser loaded;
        ASSERT_TRUE(loaded.initWithXMLString(u"<kept><x>1</x></kept>"));
        EXPECT_FALSE(loaded.initWithXMLString(text));
        EXPECT_EQ(markup(loaded), "<kept><x>1</x></kept>");
        EXPECT_TRUE(log.lines().empty());
    }
}

// Texts that are not well-formed, each next to a near miss that is; every
// component must draw the line in the same place.
TEST_F(XMLParserTest, WellFormednessIsTheSameEverywhere) {
    const std::u16string times(1, char16_t(0xD7));       // not a name character
    const std::u16string middleDot(1, char16_t(0xB7));   // a name character, not a first one
    // U+10000 takes two UTF-16 code units. A name check that looks at single units would see two
    // surrogates and refuse it.
    const std::u16string linearB = u"\U00010000";         // a name character beyond the basic plane
    std::u16string many = u"<a";  // more attributes than are compared pairwise
    // The names run from a0 to a39 and are all different, so this start of a tag is good by
    // itself. Adding a17 again makes the only duplicate, and adding p:x makes the only undeclared
    // prefix.
    for (int i = 0; i < 40; ++i)
        many += u" a" + test::u16(std::to_string(i)) + u"='v'";
    struct Case {
        std::u16string text;
        bool loads;
    };
    // The rows are grouped by rule, refused texts first and accepted near misses after them. A new
    // rule should get both kinds: a row that only fails cannot show that the check is not too
    // strict.
    const Case cases[] = {
        // names of elements and attributes
        {u"<a" + times + u"b/>", false},
        {u"<r><a" + times + u"b></a" + times + u"b></r>", false},
        {u"<a b" + times + u"c='1'/>", false},
        {u"<" + middleDot + u"a/>", false},
        {u"<r " + middleDot + u"a='1'/>", false},
        {u"<1a/>", false},
        {u"<r 1a='1'/>", false},
        {u"<a" + middleDot + u"b c" + middleDot + u"-.9='1'/>", true},
        {u"<" + linearB + u" " + linearB + u"='1'>x</" + linearB + u">", true},
        {u"<_:a.b-c xmlns:_='u' _d='1'/>", true},
        // attributes
        {u"<a b='1' b='2'/>", false},
        {u"<a b='1' c='2' b=\"3\"/>", false},
        {u"<r><a x='' b='1' c='' b='2'></a></r>", false},
        {u"<a b='1'c='2'/>", false},
        {u"<a b=1/>", false},
        {u"<a b/>", false},
        {u"<a b='1' B='2' bb='3' b.='4'/>", true},
        {u"<a b = '1'\n\tc=\"2\" />", true},
        {many + u"/>", true},
        {many + u" a17='w'/>", false},
        // the XML declaration
        {u"<a/><?xml version='1.0'?>", false},
        {u"<?xml version='1.0'?><?xml version='1.0'?><a/>", false},
        {u"<?xml version='1.0'?><a><?xml version='1.0'?></a>", false},
        {u" <?xml version='1.0'?><a/>", false},
        {u"<?xml?><a/>", false},
        {u"<?xml encoding='UTF-16'?><a/>", false},
        {u"<?xml version='1.0' standalone='yes' encoding='UTF-16'?><a/>", false},
        {u"<?xml version='2.0'?><a/>", false},
        {u"<?XML version='1.0'?><a/>", false},
        {u"<a><?xml-stylesheet href='s'?><?Xml x?></a>", false},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\" ?>\n<a/>", true},
        {u"<?xml version='1.0'?><a><?xml-stylesheet href='s'?><?xmlish?></a>", true},
        // comments
        {u"<a><!-- a -- b --></a>", false},
        {u"<a><!-- a ---></a>", false},
        {u"<!-- -- --><a/>", false},
        {u"<a><!-- a - b -> --><!----></a>", true},
        // "]]>" in character data, where it ends no section
        {u"<a>]]></a>", false},
        {u"<a>x]]]>y</a>", false},
        {u"<a><![CDATA[x]]>]]></a>", false},
        {u"<a><b/>]]><c/></a>", false},
        {u"<a>]] ]> ]]&gt; ]&#93;></a>", true},
        {u"<a><![CDATA[]]]]><![CDATA[x]]]>]</a>", true},
        {u"<a b=']]>'><!-- ]]> --><?p ]]>?></a>", true},
        // namespace prefixes must be declared on the element or an ancestor
        {u"<p:a/>", false},
        {u"<a p:b='1'/>", false},
        {u"<r xmlns:q='u'><p:a/></r>", false},
        {u"<r><a xmlns:p='u'/><p:b/></r>", false},
        {u"<r><a xmlns:p='u'></a><b p:c='1'/></r>", false},
        {u"<xmlns:a/>", false},
        {many + u" p:x='1'/>", false},
        {u"<p:a xmlns:p='u'/>", true},
        {u"<a p:b='1' xmlns:p='u'/>", true},  // declared later in the same tag
        {u"<r xmlns:p='u'><a><p:b p:c='1'/></a></r>", true},
        {u"<r xmlns:p='u'><a xmlns:p='v'/><p:b/></r>", true},  // an inner redeclaration ends, the outer holds
        {u"<a xml:lang='en' xml:space='preserve' xmlns='u'/>", true},
        {many + u" p:x='1' xmlns:p='u'/>", true},
    };
    // A new parser for each row keeps a document loaded by one row from having a part in the
    // result of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        XMLParser parser;
        EXPECT_EQ(parser.initWithXMLString(c.text), c.loads);
    }
    // Neither the accepted nor the refused texts may log: a refusal is told by the return value
    // only.
    EXPECT_TRUE(log.lines().empty());
}

// The second load needs no reset in between. The new text has a declaration, a comment before the
// root and character references, so the root is not the first thing in it.
TEST_F(XMLParserTest, ALaterDocumentReplacesTheHeldOne) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<first/>"));
    ASSERT_TRUE(parser.initWithXMLString(u"<?xml version=\"1.0\"?>\n<!-- note -->\n<second a=\"&amp;&#x41;\"/>"));
    EXPECT_FALSE(parser.nodeExistsXPath(u"/first"));
    EXPECT_EQ(parser.getNodeForXPath(u"/second").empty(), false);
}

// Pins down which operations report a missing document and which just fail. Both the result and
// the exact log line are checked, since the two silent ones differ from the rest only in the log.
TEST_F(XMLParserTest, OperationsWithoutADocument) {
    XMLParser parser;
    XMLElementRef element;
    std::u16string text = u"unchanged";
    // Starts away from zero so that the list query can be seen to reset it to 0 even when there is
    // no document to search.
    int32_t count = 7;
    // The handles come from a second parser that does hold a document. Empty handles would be
    // reported as null nodes before the missing document is noticed, and the messages below would
    // not be reached.
    XMLParser other;
    ASSERT_TRUE(other.initWithXMLString(u"<o><p/></o>"));
    XMLElementRef foreign;
    ASSERT_TRUE(other.getRootNode(foreign));
    XMLNodeListRef foreignList = other.getNodeListForXPath(u"/o/p");
    ASSERT_FALSE(foreignList.empty());

    struct Case {
        const char* name;
        std::function<bool()> call;  // true when the result is false/none
        const char* message;         // nullptr: nothing logged
    };
    // The messages are matched as logged: getNodeForXPath reports itself as getNodeForXQuery, and
    // the list query does the same. The lambdas share the variables above by reference, so a value
    // written by one call would still be there in the checks after the loop.
    const std::vector<Case> cases = {
        {"getRootNode", [&] { return !parser.getRootNode(element); }, "getRootNode ... XMLParser not Initialized ..."},
        {"nodeExistsXPath", [&] { return !parser.nodeExistsXPath(u"/o"); }, nullptr},
        {"getNodeForXPath", [&] { return parser.getNodeForXPath(u"/o").empty(); },
         "getNodeForXQuery ... XMLParser not Initialized ..."},
        {"getNodeListForXPath",
         [&] { return parser.getNodeListForXPath(u"/o", &count).empty() && count == 0; },
         "getNodeListForXQuery ... XMLParser not Initialized ..."},
        {"getNodeTextFromList", [&] { return !parser.getNodeTextFromList(foreignList, 0, text); }, nullptr},
        {"addChildToNode 2", [&] { return !parser.addChildToNode(foreign, foreign); },
         "addChildToNode ... XMLParser not Initialized ..."},
        {"addChildToNode 3", [&] { return !parser.addChildToNode(u"n", u"t", foreign); },
         "addChildToNode ... XMLParser not Initialized ..."},
        {"addChildToNode 4", [&] { return !parser.addChildToNode(u"n", u"t", foreign, element); },
         "addChildToNode ... XMLParser not Initialized ..."},
        {"getXMLString", [&] { return !parser.getXMLString(text); }, "getXMLString ... XMLParser not Initialized ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_TRUE(c.call());
        const auto lines = log.lines();
        // A silent operation has no line to look at, so the comparison below is skipped for it.
        if (!c.message) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // ASSERT stops the test here when the count is wrong; with an empty list the accesses to
        // lines[0] would be out of range.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 20);
        EXPECT_EQ(lines[0].component, u"XMLParser");
        EXPECT_EQ(utf8(lines[0].message), c.message);
    }
    // Checked once for all rows: no failing call may have written an element or a text.
    EXPECT_TRUE(element.empty());
    EXPECT_EQ(text, u"unchanged");
}

// Fixes the order of the two checks. The parser without a document gives the same four messages as
// the loaded one, so the handles are looked at first.
TEST_F(XMLParserTest, EmptyHandlesAreReportedBeforeTheMissingDocument) {
    XMLParser empty;
    XMLParser loaded;
    ASSERT_TRUE(loaded.initWithXMLString(u"<r/>"));
    XMLElementRef root;
    ASSERT_TRUE(loaded.getRootNode(root));
    // A default-constructed handle refers to no element. The first two calls swap it with a real
    // root, so each argument of the two-handle form is seen to be checked by itself.
    const XMLElementRef none;
    XMLElementRef out;
    for (XMLParser* parser : {&empty, &loaded}) {
        log.clear();
        EXPECT_FALSE(parser->addChildToNode(none, root));
        EXPECT_FALSE(parser->addChildToNode(root, none));
        EXPECT_FALSE(parser->addChildToNode(u"n", u"t", none));
        EXPECT_FALSE(parser->addChildToNode(u"n", u"t", none, out));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].message, u"addChildToNode ... newNode or node is null!");
        EXPECT_EQ(lines[1].message, u"addChildToNode ... newNode or node is null!");
        EXPECT_EQ(lines[2].message, u"addChildToNode ... node is null!");
        EXPECT_EQ(lines[3].message, u"addChildToNode ... node is null!");
    }
    EXPECT_TRUE(out.empty());
    // The loaded parser was handed its own root as a parent and as a child; neither failed call
    // may have changed the document.
    EXPECT_EQ(markup(loaded), "<r/>");
}

TEST_F(XMLParserTest, NodeListOfConflictingProcesses) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(kProcesses));
    // Starts at -1, a value no list can have, so the 3 must have come from the call.
    int32_t count = -1;
    const XMLNodeListRef list = parser.getNodeListForXPath(u"//errorData/conflictingProcesses/process", &count);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(count, 3);
    std::vector<std::u16string> texts;
    // Indexes start at 0 and follow document order, which the expected texts below rely on.
    for (int32_t i = 0; i < count; ++i) {
        std::u16string text;
        ASSERT_TRUE(parser.getNodeTextFromList(list, i, text));
        texts.push_back(text);
    }
    EXPECT_EQ(texts[0], u"Alpha Reader");
    EXPECT_EQ(texts[1], u"Beta-Viewer");  // the text of all descendants
    EXPECT_EQ(texts[2], u"Gamma");

    std::u16string text = u"unchanged";
    // With three entries, 3 is the first index past the end and -1 the one before the start. Both,
    // and an empty list, give false without a log line and leave the text alone.
    EXPECT_FALSE(parser.getNodeTextFromList(list, count, text));
    EXPECT_FALSE(parser.getNodeTextFromList(list, -1, text));
    EXPECT_FALSE(parser.getNodeTextFromList(XMLNodeListRef(), 0, text));
    EXPECT_EQ(text, u"unchanged");

    // The count pointer may be left out; the list comes back all the same.
    EXPECT_FALSE(parser.getNodeListForXPath(u"//errorData/conflictingProcesses/process").empty());
    // A query that is valid but matches nothing is no error: the list is empty, the count goes
    // from 5 to 0 and nothing is logged.
    count = 5;
    EXPECT_TRUE(parser.getNodeListForXPath(u"//errorData/missing", &count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(log.lines().empty());
}

// Shows that a single-node query gives the first match in document order, and that a handle is the
// element in the document and not a detached copy.
TEST_F(XMLParserTest, NodeForQueryIsTheFirstElementOnly) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(kProcesses));
    const XMLElementRef first = parser.getNodeForXPath(u"//process");
    ASSERT_FALSE(first.empty());
    // The handle is the first process: a child added to it shows there.
    ASSERT_TRUE(parser.addChildToNode(u"mark", u"", first));
    // The step ".." goes from the added mark back to its parent, so this finds just those process
    // elements that have one. The mark is empty and adds nothing to the text, which stays "Alpha
    // Reader".
    const XMLNodeListRef marked = parser.getNodeListForXPath(u"//process/mark/..");
    std::u16string text;
    ASSERT_TRUE(parser.getNodeTextFromList(marked, 0, text));
    EXPECT_EQ(text, u"Alpha Reader");

    EXPECT_TRUE(parser.getNodeForXPath(u"/root/nothing").empty());
    // The query does match attributes, but the result is an element handle, so it comes back
    // empty. A list query can hold attributes, as the white space test further down shows.
    EXPECT_TRUE(parser.getNodeForXPath(u"//process/@id").empty());
    EXPECT_TRUE(log.lines().empty());
}

// The three query methods must produce the same single line, naming nodeExistsXQuery. A second
// line from getNodeForXPath or the list query would mean the same failure was reported twice.
TEST_F(XMLParserTest, RejectedQueryIsLoggedOnceByTheExistenceTest) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(kProcesses));
    // The error code is matched as any hexadecimal number and the system error as any signed one,
    // because their values depend on the component and the platform.
    const std::string pattern =
        "Caught exception in \\.\\.\\. nodeExistsXQuery\\. com error:[0-9a-f]+  system error:-?[0-9]+";
    // The predicate is opened and not closed, so the query cannot be compiled whatever the
    // document holds.
    EXPECT_FALSE(parser.nodeExistsXPath(u"//process["));
    expectSingleLine(40, pattern);
    log.clear();
    EXPECT_TRUE(parser.getNodeForXPath(u"//process[").empty());
    expectSingleLine(40, pattern);
    log.clear();
    // A rejected query resets the count just like one without matches.
    int32_t count = 9;
    EXPECT_TRUE(parser.getNodeListForXPath(u"//process[", &count).empty());
    EXPECT_EQ(count, 0);
    expectSingleLine(40, pattern);
}

// Builds a request the way a caller would: an element is added, its handle becomes the parent of
// the next one, and a later sibling goes after both.
TEST_F(XMLParserTest, ChildrenAreAppendedLastWithEscapedText) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<DriverInfo><Product>x</Product></DriverInfo>"));
    const XMLElementRef driverInfo = parser.getNodeForXPath(u"/DriverInfo");
    ASSERT_FALSE(driverInfo.empty());
    XMLElementRef requestInfo;
    // This form also hands back the new element, which is needed as a parent two lines further
    // down.
    ASSERT_TRUE(parser.addChildToNode(u"RequestInfo", u"", driverInfo, requestInfo));
    ASSERT_FALSE(requestInfo.empty());
    ASSERT_TRUE(parser.addChildToNode(u"InstallDir", u"C:\\a<b>&c", requestInfo));
    ASSERT_TRUE(parser.addChildToNode(u"deleteUserPreferences", u"false", driverInfo));
    // The markup shows order and escaping together: RequestInfo stands after Product,
    // deleteUserPreferences comes last, and "a<b>&c" is written with references instead of turning
    // into tags.
    EXPECT_EQ(markup(parser),
              "<DriverInfo><Product>x</Product><RequestInfo><InstallDir>C:\\a&lt;b&gt;&amp;c</InstallDir>"
              "</RequestInfo><deleteUserPreferences>false</deleteUserPreferences></DriverInfo>");
    EXPECT_TRUE(parser.nodeExistsXPath(u"/DriverInfo/RequestInfo/InstallDir"));
    std::u16string text;
    // Read back through the parser the text has its plain characters again, so callers pass and
    // receive unescaped text.
    ASSERT_TRUE(parser.getNodeTextFromList(parser.getNodeListForXPath(u"//InstallDir"), 0, text));
    EXPECT_EQ(text, u"C:\\a<b>&c");

    // Reparsing the output gives the same document.
    std::u16string serialised;
    ASSERT_TRUE(parser.getXMLString(serialised));
    XMLParser again;
    ASSERT_TRUE(again.initWithXMLString(serialised));
    EXPECT_EQ(markup(again), markup(parser));
    EXPECT_TRUE(log.lines().empty());
}

// The names break the rules in different ways: a digit first, a space inside, no characters at
// all, and markup characters. Both text forms of addChildToNode must refuse them in the same way.
TEST_F(XMLParserTest, InvalidElementNameIsAComponentFailure) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<r/>"));
    XMLElementRef root;
    ASSERT_TRUE(parser.getRootNode(root));
    for (const std::u16string name : {u"1st", u"a b", u"", u"<x>"}) {
        SCOPED_TRACE(utf8(name));
        log.clear();
        XMLElementRef out;
        EXPECT_FALSE(parser.addChildToNode(name, u"t", root, out));
        // The output handle must stay empty on failure, so a caller cannot go on to add children
        // to an element that is not in the document.
        EXPECT_TRUE(out.empty());
        expectSingleLine(40, "Caught exception in \\.\\.\\. addChildToNode\\. com error:[0-9a-f]+  system error:-?[0-9]+");
        log.clear();
        EXPECT_FALSE(parser.addChildToNode(name, u"t", root));
        expectSingleLine(40, "Caught exception in \\.\\.\\. addChildToNode\\. com error:[0-9a-f]+  system error:-?[0-9]+");
    }
    // Eight refused calls later the root still has no children: the failure comes before anything
    // is attached.
    EXPECT_EQ(markup(parser), "<r/>");
}

// XML 1.0 has no way to write these characters, not even as references;
// an element holding one would make the document unreadable.
TEST_F(XMLParserTest, TextXmlCannotCarryIsAComponentFailure) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<r/>"));
    XMLElementRef root;
    ASSERT_TRUE(parser.getRootNode(root));
    // Control characters, a null character and the two noncharacters U+FFFE and U+FFFF. The last
    // text also has an unpaired surrogate, which alone would be replaced; the U+FFFF next to it
    // still makes the call fail.
    const std::u16string texts[] = {
        std::u16string(u"a") + char16_t(0x01) + u"b",
        std::u16string(u"a") + char16_t(0x1F),
        std::u16string(1, char16_t(0)) + u"x",
        std::u16string(u"a") + char16_t(0xFFFE),
        std::u16string(u"a") + char16_t(0xFFFF) + char16_t(0xD800),
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(utf8(text));
        log.clear();
        XMLElementRef out;
        EXPECT_FALSE(parser.addChildToNode(u"n", text, root, out));
        EXPECT_TRUE(out.empty());
        expectSingleLine(40, "Caught exception in \\.\\.\\. addChildToNode\\. com error:[0-9a-f]+  system error:-?[0-9]+");
        log.clear();
        EXPECT_FALSE(parser.addChildToNode(u"n", text, root));
        expectSingleLine(40, "Caught exception in \\.\\.\\. addChildToNode\\. com error:[0-9a-f]+  system error:-?[0-9]+");
    }
    EXPECT_EQ(markup(parser), "<r/>");

    // Tab, line ends and characters beyond the basic plane are text like any
    // other; an unpaired surrogate becomes U+FFFD.
    const std::u16string pair = std::u16string() + char16_t(0xD83D) + char16_t(0xDE00);
    const std::u16string fffd(1, char16_t(0xFFFD));
    struct Kept {
        std::u16string text;
        std::u16string read;
    };
    // Each text stands next to what must be read after a round trip. In the last row a lone low
    // unit, a full pair and a lone high unit follow one another: only the outer two are replaced,
    // so a replacement must not split the pair in the middle.
    const Kept kept[] = {
        {u"a\t\nb" + pair + fffd, u"a\t\nb" + pair + fffd},  // white space at the ends: the component's choice
        {u"a\rb\r\nc", u"a\rb\r\nc"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDFFF), u"a" + fffd + u"b" + fffd},
        {std::u16string(1, char16_t(0xDE00)) + pair + char16_t(0xD83D), fffd + pair + fffd},
    };
    // Every text gets a document of its own, so that "/r/n" can only mean the element just added.
    for (const Kept& k : kept) {
        SCOPED_TRACE(utf8(k.read));
        XMLParser fresh;
        ASSERT_TRUE(fresh.initWithXMLString(u"<r/>"));
        XMLElementRef r;
        ASSERT_TRUE(fresh.getRootNode(r));
        ASSERT_TRUE(fresh.addChildToNode(u"n", k.text, r));
        EXPECT_EQ(textAfterRoundTrip(fresh, u"/r/n"), k.read);
    }
}

// Written out raw, a carriage return in text, or a CR, tab or line feed in an
// attribute value, would be read back as a line feed or a space: the
// serialised document must carry each as the character it is. (White space
// at the ends of a text or value is left out: some components drop it.)
TEST_F(XMLParserTest, WhiteSpaceFromReferencesSurvivesSerialisation) {
    struct Case {
        std::u16string document;
        std::u16string query;
        std::u16string text;
    };
    // The third row mixes a comment, a CDATA section and a processing instruction into the text:
    // the pieces join to "a\rb<c>de\rf". In the last two rows a raw CR LF becomes one line feed in
    // text, but one space in an attribute value, where the raw tab becomes a space too.
    const Case cases[] = {
        {u"<r><t>line&#13;end</t></r>", u"/r/t", u"line\rend"},
        {u"<r><t>a&#xD;&#10;b&#10;&#13;c&#9;d</t></r>", u"/r/t", u"a\r\nb\n\rc\td"},
        {u"<r><!-- x\ry --><t>a&#13;b<![CDATA[<c>]]>d<?p q?>e&#13;f</t></r>", u"/r/t", u"a\rb<c>de\rf"},
        {u"<r a='x&#13;y&#9;z&#10;w&#13;&#10;v'/>", u"/r/@a", u"x\ry\tz\nw\r\nv"},
        // Raw ones are normalised on the first reading and stay so.
        {u"<r a='x\ty\r\nz'><t>a\r\nb\rc</t></r>", u"/r/t", u"a\nb\nc"},
        {u"<r a='x\ty\r\nz'><t>a\r\nb\rc</t></r>", u"/r/@a", u"x y z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.document));
        XMLParser parser;
        ASSERT_TRUE(parser.initWithXMLString(c.document));
        EXPECT_EQ(textAfterRoundTrip(parser, c.query), c.text);
    }
    EXPECT_TRUE(log.lines().empty());
}

// Covers passing an element from one parser to another, with its attributes, children and escaped
// text.
TEST_F(XMLParserTest, ElementOfAnotherDocumentIsTakenWithItsSubtree) {
    XMLParser message;
    ASSERT_TRUE(message.initWithXMLString(u"<ProgressData><MsgName>n</MsgName><MsgData/></ProgressData>"));
    const XMLElementRef msgData = message.getNodeForXPath(u"/ProgressData/MsgData");
    ASSERT_FALSE(msgData.empty());
    // Declared outside the inner block, but emptied inside it before the other parser goes. From
    // then on the message has to stand without the document the element came from.
    XMLElementRef generic;
    {
        XMLParser other;
        ASSERT_TRUE(other.initWithXMLString(u"<status code=\"7\"><step>2</step><note>a &amp; b</note></status>"));
        ASSERT_TRUE(other.getRootNode(generic));
        ASSERT_TRUE(message.addChildToNode(generic, msgData));
        generic.reset();
    }
    // Read only after the source parser has been destroyed, so an appended element that still
    // depended on it would show here.
    EXPECT_EQ(markup(message), "<ProgressData><MsgName>n</MsgName><MsgData><status code=\"7\"><step>2</step>"
                               "<note>a &amp; b</note></status></MsgData></ProgressData>");
    // The appended subtree is part of this document.
    EXPECT_TRUE(message.nodeExistsXPath(u"/ProgressData/MsgData/status/step"));
    EXPECT_TRUE(log.lines().empty());
}

// Within one document an element is not copied: x leaves its old parent, which becomes empty, and
// is found under the new one only.
TEST_F(XMLParserTest, ElementOfTheSameDocumentMoves) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<r><a><x/></a><b/></r>"));
    const XMLElementRef x = parser.getNodeForXPath(u"/r/a/x");
    const XMLElementRef b = parser.getNodeForXPath(u"/r/b");
    ASSERT_TRUE(parser.addChildToNode(x, b));
    EXPECT_EQ(markup(parser), "<r><a/><b><x/></b></r>");
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace wqim
