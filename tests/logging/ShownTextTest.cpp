// What a record shows of a caller's message: the forms of the masking table,
// line breaks and characters that are not text. The same text is shown the
// same in Install.log, the summary block and Summary.htm (tests/host).
#include <gtest/gtest.h>

#include <string>

#include "logging/CredentialForms.h"
#include "logging/ShownText.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

std::string text(const std::u16string& value) { return wqim::unicode::utf16ToUtf8(value); }

// A caller's message as its record shows it.
std::u16string shownMessage(std::u16string_view message, const CredentialNames& credentialKeys) {
    std::u16string shown;
    shown.reserve(message.size());
    appendShownMessage(shown, message, TextOrigin::kCaller, credentialKeys);
    return shown;
}

TEST(ShownMessageTest, ValuesOfCredentialElementsBecomeFourAsterisks) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a <proxy-password>s3cr3t! long value</proxy-password> b", u"a <proxy-password>****</proxy-password> b"},
        {u"<password>x</password>", u"<password>****</password>"},
        {u"<PASSWORD>x</PASSWORD>", u"<PASSWORD>****</PASSWORD>"},
        {u"<PassWord>x</passWORD>", u"<PassWord>****</passWORD>"},
        {u"<user></user>", u"<user></user>"},
        {u"<username>bob</username>", u"<username>****</username>"},
        {u"<proxyuser>u</proxyuser><proxypassword>p</proxypassword>",
         u"<proxyuser>****</proxyuser><proxypassword>****</proxypassword>"},
        {u"</password> before <password>x</password>", u"</password> before <password>****</password>"},
        {u"<password>no closing tag", u"<password>****"},
        {u"<user>a<b>c</b></user>", u"<user>****</user>"},
        {u"<userid>7</userid><users>8</users><host>h</host>", u"<userid>7</userid><users>8</users><host>h</host>"},
        // Every element of a key, not only the first one.
        {u"<user>a</user><user>b</user>", u"<user>****</user><user>****</user>"},
        {u"<user></user> <USER>b</USER>", u"<user></user> <USER>****</USER>"},
        {u"<proxyUserName>a</proxyUserName> and <proxyusername>bb</proxyusername>",
         u"<proxyUserName>****</proxyUserName> and <proxyusername>****</proxyusername>"},
        // Opening tags with attributes.
        {u"<password type=\"plain\">x</password>", u"<password type=\"plain\">****</password>"},
        {u"<Password\ttype='a' >x</Password>", u"<Password\ttype='a' >****</Password>"},
        {u"<password type=\"a\"/> <password>x</password>", u"<password type=\"a\"/> <password>****</password>"},
        {u"<password type=\"a\"></password>", u"<password type=\"a\"></password>"},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(text(shownMessage(message, defaultCredentialKeys())), text(expected)) << text(message);
}

TEST(ShownMessageTest, LongMarkupKeepsEveryValueMasked) {
    std::u16string message, expected;
    for (int i = 0; i < 40; ++i) {
        message += u"<b>x</b><user>u" + std::u16string(i, u'v') + u"</user>";
        expected += u"<b>x</b><user>****</user>";
    }
    EXPECT_EQ(text(shownMessage(message, defaultCredentialKeys())), text(expected));
}

// Where each form's value ends, and what it leaves alone.
TEST(ShownMessageTest, EachFormMasksItsValueAndNothingElse) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        // elements: a prefix in either tag, a namespaced tag name that is no
        // key: value, a second element of a key, an escaped one cut short
        {u"<a:user>bob</b:USER>", u"<a:user>****</b:USER>"},
        {u"<user:name>bob</user:name> user:bob", u"<user:name>bob</user:name> user:****"},
        {u"<pwd>1</pwd><pwd>2</pwd>", u"<pwd>****</pwd><pwd>****</pwd>"},
        {u"&lt;secret&gt;abc&lt;/sec", u"&lt;secret&gt;****"},
        {u"<password hint=\"a>b\">x</password>", u"<password hint=\"a>b\">****</password>"},
        // a quote inside a value, or one left open before it, ends nothing early
        {u"password='it's' next", u"password='****' next"},
        {u"user=\"a secret=\"S3\" x", u"user=\"****\" x"},
        {u"password=\"never closed", u"password=\"****"},
        // a bare value ends at a blank, ';', ',' or '&'; an empty one stays
        {u"password=a;user=b,secret=c&pwd=d e", u"password=****;user=****,secret=****&pwd=**** e"},
        {u"password=;user=&x", u"password=;user=&x"},
        {u"password:\r\nS3cr3t", u"password:\r\n\t****"},
        // a name is whole: longer ones and other names stay
        {u"mypassword=x password2=y passwords: z", u"mypassword=x password2=y passwords: z"},
        // an address: the password of its user information only
        {u"ftp://anonymous@host:21/ https://u:p@h", u"ftp://anonymous@host:21/ https://u:****@h"},
        {u"see https://user:8080/x", u"see https://user:8080/x"},
        {u"redis://:S3@h mongodb://u:S3@h1,h2/db", u"redis://:****@h mongodb://u:****@h1,h2/db"},
        {u"https://bob:pa/ss@h https://bob:p@ss@h/x", u"https://bob:****@h https://bob:****@h/x"},
        {u"https://user:S3@user:8080/", u"https://user:****@user:8080/"},
        // an address that does not complete hides none of the forms after it
        {u"https://h:8080/x?user=bob&password=S3", u"https://h:8080/x?user=****&password=****"},
        {u"evil://a&lt;password&gt;S3&lt;/password&gt;", u"evil://a&lt;password&gt;****&lt;/password&gt;"},
        {u"evil://a:b;pwd=S3,x://;secret=S3", u"evil://a:b;pwd=****,x://;secret=****"},
        // escaped quotes and brackets, at any depth of nesting, with an escaped quote inside
        {uR"({\\\"password\\\":\\\"S3 x\\\"})", uR"({\\\"password\\\":\\\"****\\\"})"},
        {uR"({\"password\":\"S3\\\"x y\", \"user\":\"bob\"})", uR"({\"password\":\"****\", \"user\":\"****\"})"},
        {uR"({\'password\': \'S3 x\'})", uR"({\'password\': \'****\'})"},
        {uR"({\"password\":\"S3\\\\\"} {"pwd":"S3\\"})", uR"({\"password\":\"****\"} {"pwd":"****"})"},
        {uR"(\u003cpwd\u003eS3\u003c/pwd\u003e \\u003cpwd\\u003eS3\\u003c/pwd\\u003e)",
         uR"(\u003cpwd\u003e****\u003c/pwd\u003e \\u003cpwd\\u003e****\\u003c/pwd\\u003e)"},
        // other separators
        {u"password := S3 x", u"password := **** x"},
        {u"password => \"S3 x\", \"user\"=>'bob'", u"password => \"****\", \"user\"=>'****'"},
        // headers: the schemes named, to the end of the line
        {u"{\"Authorization\": \"Bearer abc\"}", u"{\"Authorization\": \"Bearer ****"},
        {u"Authorization: Basic a\nnext line", u"Authorization: Basic ****\r\n\tnext line"},
        {u"Authorization: Basicabc", u"Authorization: Basicabc"},
        // a form inside another's value is still read
        {u"user=Authorization: Basic abc", u"user=**** Basic ****"},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(text(shownMessage(message, defaultCredentialKeys())), text(expected)) << text(message);
}

// A name written with a prefix of its own (environment variables, headers,
// camel case), a switch whose value follows a blank, and a pair that names
// the credential in one field and holds it in the next.
TEST(ShownMessageTest, NamesWithPrefixesSwitchesAndNamedPairs) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        // the name as the last part of a longer one: after '_', '-' or a capital
        {u"DB_PASSWORD=a MYSQL_ROOT_PASSWORD: b", u"DB_PASSWORD=**** MYSQL_ROOT_PASSWORD: ****"},
        {u"smtp-password=a dbPassword=b <SmtpPassword>c</SmtpPassword>",
         u"smtp-password=**** dbPassword=**** <SmtpPassword>****</SmtpPassword>"},
        {u"x-api-key: a privateKey=b client-secret=c access-token=d", u"x-api-key: **** privateKey=**** client-secret=**** access-token=****"},
        // ... but never a part that is no name, nor a name without a boundary
        {u"user-agent: curl userAgent=x user_id=7 mypassword=x", u"user-agent: curl userAgent=x user_id=7 mypassword=x"},
        // a secret key, also under a prefix of its own
        {u"SECRET_KEY=a secretKey=b secret-key: c aws_secret_access_key=d AWS_SECRET_ACCESS_KEY=e",
         u"SECRET_KEY=**** secretKey=**** secret-key: **** aws_secret_access_key=**** AWS_SECRET_ACCESS_KEY=****"},
        {u"key=x public_key=y secret_keyring=z", u"key=x public_key=y secret_keyring=z"},
        // a switch and its value after blanks, to the next blank; a quoted value whole
        {u"setup --password S3 --user bob -v", u"setup --password **** --user **** -v"},
        {u"run -pwd S3 --db-password \"S3 x\" --secret\tS3", u"run -pwd **** --db-password \"****\" --secret\t****"},
        // no value: the next switch, the end, a line break
        {u"--password --verbose --user", u"--password --verbose --user"},
        {u"--password\r\nnext", u"--password\r\n\tnext"},
        {u"a-password x next--password y", u"a-password x next--password y"},
        // a Windows switch, its value after a blank
        {u"setup.exe /password S3 /user \"bob x\" /quiet", u"setup.exe /password **** /user \"****\" /quiet"},
        {u"setup.exe /password /quiet, ls /usr/password x, a/user b", u"setup.exe /password /quiet, ls /usr/password x, a/user b"},
        // a pair that names the credential, in an element's attributes or a JSON object
        {u"<add key=\"DbPassword\" value=\"S3 x\"/> <add key=\"Server\" value=\"db\"/>",
         u"<add key=\"DbPassword\" value=\"****\"/> <add key=\"Server\" value=\"db\"/>"},
        {u"<param name='user' type='s' value='bob' />", u"<param name='user' type='s' value='****' />"},
        {u"<entry name=\"password\">S3 x</entry> <setting name=\"DbPassword\"><value>S3</value></setting>",
         u"<entry name=\"password\">****</entry> <setting name=\"DbPassword\"><value>****</value></setting>"},
        {u"{\"name\": \"DB_PASSWORD\", \"value\": \"S3\"}, {\"name\": \"HOST\", \"value\": \"db\"}",
         u"{\"name\": \"DB_PASSWORD\", \"value\": \"****\"}, {\"name\": \"HOST\", \"value\": \"db\"}"},
        // an installer's property, named by its Id
        {u"<Property Id=\"DB_PASSWORD\" Value=\"S3 x\"/> <Property Id='INSTALLDIR' Value='C:\\x'/>",
         u"<Property Id=\"DB_PASSWORD\" Value=\"****\"/> <Property Id='INSTALLDIR' Value='C:\\x'/>"},
        {u"<SetProperty Id=\"PASSWORD\" Value=\"S3\" After=\"x\"/> {\"id\": \"password\", \"value\": \"S3\"}",
         u"<SetProperty Id=\"PASSWORD\" Value=\"****\" After=\"x\"/> {\"id\": \"password\", \"value\": \"****\"}"},
        // the value of another element or object is not the pair's
        {u"<add key=\"password\"/><add value=\"x\"/> {\"name\":\"user\"} {\"value\":\"y\"}",
         u"<add key=\"password\"/><add value=\"x\"/> {\"name\":\"user\"} {\"value\":\"y\"}"},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(text(shownMessage(message, defaultCredentialKeys())), text(expected)) << text(message);
}

// A caller's columns (module, component, extra text) are the caller's text
// too: a credential there is masked as in a message; tags stay as they are.
TEST(ShownColumnTest, CredentialsInAColumnAreMasked) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"WQPIM", u"WQPIM"},
        {u"request user=bob;password=S3", u"request user=****;password=****"},
        {u"https://bob:S3@host/x", u"https://bob:****@host/x"},
        {u"<password>S3</password>", u"<password>****</password>"},
        {u"--password S3\r\nx", u"--password ****\\x0D\\x0Ax"},
        {u"Session-7: ready", u"Session-7: ready"},
        // a signed token hides the whole column, as it hides a message
        {u"req eyJhbGciOi.eyJzdWIi.c2ln", u"****"},
        {u"eyJ alone", u"eyJ alone"},
    };
    for (const auto& [column, expected] : cases) {
        std::u16string shown;
        appendShownColumn(shown, column);
        EXPECT_EQ(text(shown), text(expected)) << text(column);
    }
}

// An address whose user information runs to the end of a cut message may
// have lost its "@": what follows its ":" is masked then. A value cut
// before its closing quote is masked to the end.
TEST(ShownMessageTest, CutValuesHideWhatFollows) {
    const std::u16string address = u" https://bob:S3cr3t";
    const std::u16string filler(kMessageLimit - address.size(), u'a');
    EXPECT_EQ(text(shownMessage(filler + address, defaultCredentialKeys())), text(filler + u" https://bob:****"));
    EXPECT_EQ(text(shownMessage(u"short https://bob:S3cr3t", defaultCredentialKeys())), "short https://bob:S3cr3t");
    const std::u16string json = uR"( {\"password\":\"S3cr3t)";
    const std::u16string before(kMessageLimit - json.size(), u'a');
    EXPECT_EQ(text(shownMessage(before + json, defaultCredentialKeys())), text(before + uR"( {\"password\":\"****)"));
}

// Markup made to be slow to read is hidden from the point where reading it
// has cost more than a bound, never shown.
TEST(ShownMessageTest, HostileMarkupIsHiddenNotShown) {
    std::u16string message;
    for (int i = 0; i < 600; ++i)
        message += u"<user>";
    for (int i = 0; i < 100; ++i)
        message += u"</user>S3cr3t";
    const std::string shown = text(shownMessage(message, defaultCredentialKeys()));
    EXPECT_EQ(shown, "<user>****");
    message.clear();
    for (int i = 0; i < 400; ++i)
        message += u"password=\"a ";
    EXPECT_EQ(text(shownMessage(message + u"S3cr3t", defaultCredentialKeys())).find("S3cr3t"), std::string::npos);
}

TEST(ShownMessageTest, TextWithoutAnythingToProtectIsCopied) {
    const std::u16string plain =
        u"Downloaded package 4711 of product suite (x86; 12.5 MB) into the cache folder, verified its signature.";
    EXPECT_EQ(shownMessage(plain, defaultCredentialKeys()), plain);
    const std::u16string paths = uR"(copied C:\Suite\user\password.txt to \\server\share\u003c1\ and D:\x)";
    EXPECT_EQ(shownMessage(paths, defaultCredentialKeys()), paths);
    std::u16string out = u"kept ";
    EXPECT_EQ(appendShownMessage(out, u"eyJa.eyJb", TextOrigin::kCaller, defaultCredentialKeys()),
              Shown::kTokenNotice);
    EXPECT_EQ(text(out), "kept Found access/device token. Log skipped.");
}

} // namespace
} // namespace mira
