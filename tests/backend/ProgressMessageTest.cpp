// The "ProgressData" message built from one backend progress record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostileXml.h"
#include "XmlText.h"
#include "backend/ProgressMessage.h"
#include "util/HostText.h"
#include "wqim.h"

namespace wqim {
namespace {

using test::compactXml;

// Pins the XML built from a backend record: the order of its elements, the format of its numbers
// and the way the free message goes into the last element. The first two tests fill records by
// hand and compare whole documents. The other two start from plainRecord(), whose fixed fields
// give the text in kPlainHead, so that just the message element before kPlainTail differs from
// case to case. A change to plainRecord() therefore needs the same change in kPlainHead.
BackendProgressRecord plainRecord(const char16_t* message) {
    BackendProgressRecord r{};
    r.sessionID = hostText(u"S-1");
    r.progressType = 1;
    r.genericProgressMessage = hostText(message);
    return r;
}

// The MsgData children before genericProgressMessage of plainRecord().
const std::u16string kPlainHead =
    u"<ProgressData><MsgName>wqpimProgressCallback</MsgName><MsgData><sessionID>S-1</sessionID>"
    u"<progressType>1</progressType><errorCode>0</errorCode><overallProgressPercentage>0</overallProgressPercentage>"
    u"<downloadPercentage>0</downloadPercentage><installPercentage>0</installPercentage>"
    u"<downloadSpeed>0</downloadSpeed><sizeDownloaded>0</sizeDownloaded><timeElapsed>0</timeElapsed>";
const std::u16string kPlainTail = u"</MsgData></ProgressData>";

TEST(ProgressMessageTest, CarriesEveryFieldInOrderWithItsText) {
    BackendProgressRecord r{};
    r.sessionID = hostText(u"{7a1e-42}");
    r.progressType = 3;
    r.errorCode = 101;
    // Floats are written with up to six significant digits and no trailing zeros, and very large
    // or small ones with an exponent: 33.33333 becomes 33.3333, 100.0 becomes 100, 2500000 becomes
    // 2.5e+06 and 0.00001 becomes 1e-05.
    r.overallProgressPercentage = 12.5f;
    r.downloadPercentage = 100.0f;
    r.installPercentage = 33.33333f;
    r.downloadSpeed = 2.5e6f;
    // Larger than 32 bits can hold, so a size cut short on the way would show. Unlike the floats
    // it is written out in full.
    r.sizeDownloaded = 5000000000LL;
    r.timeElapsed = 0.00001f;
    r.genericProgressMessage = hostText(u"50% done");
    r.reserved28 = 0x7fffffff;  // never read
    EXPECT_EQ(compactXml(buildProgressMessage(r)),
              u"<ProgressData><MsgName>wqpimProgressCallback</MsgName><MsgData>"
              u"<sessionID>{7a1e-42}</sessionID><progressType>3</progressType><errorCode>101</errorCode>"
              u"<overallProgressPercentage>12.5</overallProgressPercentage>"
              u"<downloadPercentage>100</downloadPercentage><installPercentage>33.3333</installPercentage>"
              u"<downloadSpeed>2.5e+06</downloadSpeed><sizeDownloaded>5000000000</sizeDownloaded>"
              u"<timeElapsed>1e-05</timeElapsed><genericProgressMessage>50% done</genericProgressMessage>"
              u"</MsgData></ProgressData>");
}

TEST(ProgressMessageTest, NegativeNumbersAndMissingSessionId) {
    // The braces set every field to zero, so sessionID is null here and must still give its empty
    // element.
    BackendProgressRecord r{};
    r.progressType = -1;
    // The smallest value is written as a subtraction because 2147483648 by itself does not fit an
    // int; the 64-bit size below is written that way for the same reason.
    r.errorCode = -2147483647 - 1;
    r.overallProgressPercentage = -0.5f;
    r.sizeDownloaded = -9223372036854775807LL - 1;
    r.genericProgressMessage = hostText(u"x");
    EXPECT_EQ(compactXml(buildProgressMessage(r)),
              u"<ProgressData><MsgName>wqpimProgressCallback</MsgName><MsgData><sessionID/>"
              u"<progressType>-1</progressType><errorCode>-2147483648</errorCode>"
              u"<overallProgressPercentage>-0.5</overallProgressPercentage>"
              u"<downloadPercentage>0</downloadPercentage><installPercentage>0</installPercentage>"
              u"<downloadSpeed>0</downloadSpeed><sizeDownloaded>-9223372036854775808</sizeDownloaded>"
              u"<timeElapsed>0</timeElapsed><genericProgressMessage>x</genericProgressMessage>"
              u"</MsgData></ProgressData>");
}

TEST(ProgressMessageTest, GenericMessageIsEmbeddedWhenItParsesAndTextOtherwise) {
    struct Case {
        const char* what;
        const char16_t* message;  // null: the backend passed none
        const char16_t* expected;
    };
    // A message that parses becomes child elements, without its XML declaration. Anything else is
    // escaped as a whole: a document with one wrong end tag or a repeated attribute keeps none of
    // its elements and appears as text. Empty and null messages give the same empty element.
    const Case cases[] = {
        {"a document", u"<a><b>x</b><c/></a>", u"<genericProgressMessage><a><b>x</b><c/></a></genericProgressMessage>"},
        {"a document with declaration and blanks", u"<?xml version=\"1.0\"?>\r\n<a>\n  <b>y</b>\n</a>\n",
         u"<genericProgressMessage><a><b>y</b></a></genericProgressMessage>"},
        {"plain text", u"50% done", u"<genericProgressMessage>50% done</genericProgressMessage>"},
        {"markup characters", u"a < b & c",
         u"<genericProgressMessage>a &lt; b &amp; c</genericProgressMessage>"},
        {"not well-formed", u"<a><b></a>", u"<genericProgressMessage>&lt;a&gt;&lt;b&gt;&lt;/a&gt;</genericProgressMessage>"},
        {"a repeated attribute", u"<a b='1' b='2'/>",
         u"<genericProgressMessage>&lt;a b='1' b='2'/&gt;</genericProgressMessage>"},
        {"empty", u"", u"<genericProgressMessage/>"},
        {"missing", nullptr, u"<genericProgressMessage/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the whole document also shows that no message can close or change the elements
        // around it.
        EXPECT_EQ(compactXml(buildProgressMessage(plainRecord(c.message))), kPlainHead + c.expected + kPlainTail);
    }
}

TEST(ProgressMessageTest, HostileMessagesStillGiveAMessage) {
    const test::SecretFile secret;
    std::vector<test::HostileDocument> cases = test::hostileDocuments(secret, u"a");
    cases.push_back({"two megabytes of text", std::u16string(2 * 1024 * 1024, u'z')});
    // 0xDBFF needs a low surrogate after it and 0xDC01 a high one before it. Neither has its
    // partner, so the text is not valid UTF-16, both inside the element and after it.
    cases.push_back({"unpaired surrogates around it", std::u16string(u"<a>") + char16_t(0xDBFF) + u"</a>" + char16_t(0xDC01)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string out = compactXml(buildProgressMessage(plainRecord(c.text.c_str())));
        // Just the head is compared exactly, because the form of the message element differs
        // between hostile inputs: it may be embedded or escaped.
        EXPECT_EQ(out.compare(0, kPlainHead.size(), kPlainHead), 0);
        EXPECT_NE(out.find(u"<genericProgressMessage"), std::u16string::npos);
        EXPECT_EQ(out.find(test::kSecret), std::u16string::npos);
        // Escaped as text, "<a>" grows to "&lt;a&gt;".
        EXPECT_LT(out.size(), kPlainHead.size() + 4 * c.text.size() + 1000) << "entities must not expand";
    }
}

} // namespace
} // namespace wqim
