// What the text that callers pass becomes where the library writes it: its
// record in Install.log, the summary block after it and Summary.htm. Every
// line goes in through the library's own log callback, as a backend's lines do.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Files.h"
#include "MachineFolders.h"
#include "host/ApplicationContext.h"
#include "host/InstallLogSink.h"
#include "installlog/SummaryTally.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"
#include "util/HostText.h"
#include "util/MarkupText.h"
#include "wqim.h"

namespace fs = std::filesystem;

namespace wqim {
namespace {

const std::string kHeading = "-------------------------------------- Summary --------------------------------------";
const std::string kClosing(85, '-');

std::string utf8(const std::u16string& text) { return unicode::utf16ToUtf8(text); }

// Summary.htm's escape (host_summary_file_test shows it).
std::string escapedMarkup(const std::string& text) {
    std::u16string out;
    appendEscapedMarkup(out, unicode::utf8ToUtf16(text));
    return utf8(out);
}

// A counted line as the summary keeps it: cut to fit a record with its level.
std::string kept(const std::string& shown) {
    return utf8(unicode::utf8ToUtf16(shown).substr(0, SummaryTally::kKeptMessageUnits));
}

// A text as a reader of the file splits it: at CR LF, a lone CR and a lone LF.
std::vector<std::string> physicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool validUtf16(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ++i;
        else if (c >= 0xD800 && c < 0xE000)
            return false;
    }
    return true;
}

// One summary block read from its lines: the count line, then the entries,
// each with the lines that continue it.
struct Block {
    std::string counts;
    std::vector<std::string> entries;
};

// Reads the block whose heading is lines[at]; false when the lines after it
// are not laid out as a block. at ends after the closing line. A long block
// goes on after records whose message is continued.
bool readBlock(const std::vector<std::string>& lines, std::size_t& at, Block& block,
               const std::regex* continued = nullptr) {
    if (at + 3 >= lines.size() || lines[at] != kHeading || lines[at + 2] != "")
        return false;
    block.counts = lines[at + 1];
    for (at += 3; at < lines.size() && lines[at] != kClosing; ++at) {
        const std::string& line = lines[at];
        if (continued && std::regex_match(line, *continued))
            continue;
        if (!line.empty() && line[0] == '\t' && !block.entries.empty())
            block.entries.back() += "\n" + line;
        else if (line.rfind("FATAL: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0 || line.rfind("WARN: ", 0) == 0)
            block.entries.push_back(line);
        else
            return false;
    }
    if (at == lines.size())
        return false;
    ++at;
    return true;
}

// Install.log read as wqim-host reads it: records where the library laid
// one out, the lines that continue a record, the lines of summary blocks.
struct LogReading {
    bool validUtf16 = true;
    std::vector<std::string> records;   // every record line
    std::vector<std::string> levels;    // and its level
    std::vector<std::string> messages;  // the message of each record of a row, continuation lines joined by "\n"
    std::vector<std::string> tags;      // the extra column of each record of a row
    Block summary;                      // the last summary block
    std::vector<std::string> stray;     // lines that are none of these
};

LogReading readInstallLog(const fs::path& path) {
    const std::string bytes = test::fileBytes(path);
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    LogReading reading;
    reading.validUtf16 = validUtf16(text);
    const std::vector<std::string> lines = physicalLines(utf8(text));
    const std::regex record(R"((\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}) \| \[([A-Z]+)\] \| )" +
                            std::to_string(platform::currentProcessId()) +
                            R"( \| WQSetup \| ([^|]*) \| ([^|]*) \| ([^|]*) \| ([^|]*) \| \d+ \| (.*))");
    const std::regex continued(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \| \[INFO\] \| )" +
                               std::to_string(platform::currentProcessId()) +
                               R"( \| WQSetup \| WQIM \| ApplicationContext \|  \| WQIM \| \d+ \| Summary, continued)");
    bool inRow = false;
    for (std::size_t at = 0; at < lines.size();) {
        const std::string& line = lines[at];
        std::smatch columns;
        if (std::regex_match(line, columns, record)) {
            reading.records.push_back(line);
            reading.levels.push_back(columns[2]);
            const std::string message = columns[7];
            inRow = columns[5].str().rfind("row ", 0) == 0;
            if (inRow) {
                reading.messages.push_back(message);
                reading.tags.push_back(columns[5]);
            }
            ++at;
            Block block;
            if (message.rfind("Exit Code: ", 0) == 0 && readBlock(lines, at, block, &continued)) {
                reading.summary = block;
                if (at < lines.size() && lines[at].empty())
                    ++at;  // the record's own line end after the block's
            }
            continue;
        }
        if (!line.empty() && line[0] == '\t' && !reading.records.empty()) {
            if (inRow)
                reading.messages.back() += "\n" + line;
        } else {
            reading.stray.push_back(line);
        }
        ++at;
    }
    return reading;
}

class CallerTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(logPath(), ignored);  // the Wine prefix keeps them between runs
        fs::remove(summaryPath(), ignored);
    }
    void TearDown() override { ssim_endWorkflow(); }

    fs::path logPath() const { return folders.programFilesCommon() / "Norvane" / "Installers" / "Install.log"; }
    fs::path summaryPath() const { return folders.commonAppData() / "Norvane" / "Installer" / "Summary.htm"; }

    // Each message as an ERROR line of the backend, tagged "row <n>", then
    // Summary.htm and the end of the workflow with its summary record.
    void logRound(const std::vector<std::u16string>& messages, const char16_t* component = u"Caller") {
        ApplicationContext::instance();
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::u16string tag = u"row " + unicode::utf8ToUtf16(std::to_string(i));
            installLogSink(WQIM_LEVEL_ERROR, hostText(u"WQPIM"), hostText(component), hostText(u""), hostText(tag),
                           hostText(u"%s"), hostText(messages[i]));
        }
        std::u16string folder;
        ApplicationContext::instance().writeSummaryFile(folder);
        ssim_endWorkflow();
        log = readInstallLog(logPath());
        std::string htm = test::fileBytes(summaryPath());
        ASSERT_EQ(htm.rfind("<PRE>", 0), 0u);
        ASSERT_GE(htm.size(), 11u);
        htm = htm.substr(5, htm.size() - 11);
        const std::vector<std::string> lines = physicalLines(htm);
        std::size_t at = 1;
        ASSERT_TRUE(readBlock(lines, at, summaryFile)) << htm;
    }

    test::MachineFolders folders;
    LogReading log;
    Block summaryFile;
};

struct Shown {
    std::u16string message;
    std::string shown;
};

// Each row of the masking table (docs/SECURITY.md), as its record, its
// summary entry and its line of Summary.htm show it.
TEST_F(CallerTextTest, EveryFormOfTheMaskingTableIsMaskedAlike) {
    const std::u16string cut = std::u16string(4061, u'A') + u"<Proxy><password>S3cr3t-Pa55</password></Proxy>";
    const std::vector<Shown> rows = {
        // elements, with blanks or a prefix in either tag, nested, never closed
        {u"<password>S3cr3t</password>", "<password>****</password>"},
        {u"<password >S3cr3t</password >", "<password >****</password >"},
        {u"<ns:Password type=\"x\">S3cr3t</ns:Password>", "<ns:Password type=\"x\">****</ns:Password>"},
        {u"<password>a<password>b</password>S3cr3t</password> after", "<password>****</password> after"},
        {u"<user>S3cr3t and no closing tag", "<user>****"},
        {cut, std::string(4061, 'A') + "<Proxy><password>****"},
        // attributes, assignments, JSON
        {u"<proxy password=\"S3cr3t\" user='bob'/>", "<proxy password=\"****\" user='****'/>"},
        {u"password=S3cr3t next", "password=**** next"},
        {u"login?user=bob&Password=S3cr3t;x", "login?user=****&Password=****;x"},
        {u"proxypassword = S3cr3t, proxy-user: bob", "proxypassword = ****, proxy-user: ****"},
        {u"{\"password\":\"S3\\\"cr3t\",\"username\": \"bob\"}", "{\"password\":\"****\",\"username\": \"****\"}"},
        {u"--password=S3cr3t db.password=S3cr3t", "--password=**** db.password=****"},
        {u"password := S3cr3t, user => 'bob'", "password := ****, user => '****'"},
        {u"Server=db;User Id=sa;Password=S3 cr3t;", "Server=db;User Id=sa;Password=****;"},
        // JSON inside a JSON string: its quotes escaped; an encoder that escapes quotes and markup
        {uR"("body":"{\"username\":\"bob\",\"password\":\"S3 cr3t\"}")",
         R"("body":"{\"username\":\"****\",\"password\":\"****\"}")"},
        {uR"(request {\"password\": \"S3, cr3t\"})", R"(request {\"password\": \"****\"})"},
        {uR"({\u0022password\u0022:\u0022S3 cr3t\u0022} \u003cpwd\u003eS3\u003c/pwd\u003e)",
         R"({\u0022password\u0022:\u0022****\u0022} \u003cpwd\u003e****\u003c/pwd\u003e)"},
        // the further names
        {u"passwd=S3cr3t <pwd>S3cr3t</pwd> secret: S3cr3t", "passwd=**** <pwd>****</pwd> secret: ****"},
        {u"client_secret=S3cr3t&clientSecret='S3cr3t'", "client_secret=****&clientSecret='****'"},
        {u"api_key: S3cr3t, apiKey=S3cr3t", "api_key: ****, apiKey=****"},
        {u"<accessToken>S3cr3t</accessToken> access_token=S3cr3t", "<accessToken>****</accessToken> access_token=****"},
        {u"{\"refreshToken\": \"S3cr3t\", \"refresh_token\": \"S3cr3t\"}",
         "{\"refreshToken\": \"****\", \"refresh_token\": \"****\"}"},
        {u"PRIVATE_KEY=S3cr3t", "PRIVATE_KEY=****"},
        // a name with a prefix of its own, a switch, a pair that names the credential
        {u"DB_PASSWORD=S3cr3t x-api-key: S3cr3t smtpPassword=S3cr3t privateKey=S3cr3t",
         "DB_PASSWORD=**** x-api-key: **** smtpPassword=**** privateKey=****"},
        {u"setup.exe --password S3cr3t --user bob", "setup.exe --password **** --user ****"},
        {u"<add key=\"DbPassword\" value=\"S3cr3t\"/>", "<add key=\"DbPassword\" value=\"****\"/>"},
        {u"env [{\"name\":\"DB_PASSWORD\",\"value\":\"S3cr3t\"}]", "env [{\"name\":\"DB_PASSWORD\",\"value\":\"****\"}]"},
        {u"setup.exe /password S3cr3t /quiet", "setup.exe /password **** /quiet"},
        {u"<Property Id=\"SERVICE_PASSWORD\" Value=\"S3cr3t\"/>", "<Property Id=\"SERVICE_PASSWORD\" Value=\"****\"/>"},
        {u"AWS_SECRET_ACCESS_KEY=S3cr3t secretKey=S3cr3t", "AWS_SECRET_ACCESS_KEY=**** secretKey=****"},
        // user information of an address, authorization headers
        {u"fetch https://bob:S3cr3t@host/path", "fetch https://bob:****@host/path"},
        {uR"({"url":"https:\/\/bob:S3cr3t@host\/path"})", R"({"url":"https:\/\/bob:****@host\/path"})"},
        // an address that no "@" completes hides none of the forms after it
        {u"jdbc:sqlserver://db:1433;user=sa;password=S3cr3t", "jdbc:sqlserver://db:1433;user=****;password=****"},
        {u"relay smtp://mail.example.net:587;username=bot;password=S3cr3t",
         "relay smtp://mail.example.net:587;username=****;password=****"},
        {u"see https://portal.example.net;password=S3cr3t", "see https://portal.example.net;password=****"},
        {u"login user=evil://x&password=S3cr3t", "login user=****&password=****"},
        {u"Authorization: Basic dXNlcjpTM2NyM3Q=", "Authorization: Basic ****"},
        {u"proxy-authorization: bearer S3cr3t more", "proxy-authorization: bearer ****"},
        {u"Authorization: Digest username=\"bob\", response=\"S3cr3t\"", "Authorization: Digest ****"},
        // the same forms after markup escaping
        {u"&lt;password&gt;S3cr3t&lt;/password&gt;", "&lt;password&gt;****&lt;/password&gt;"},
        {u"&lt;a password=&quot;S3cr3t&quot;/&gt;", "&lt;a password=&quot;****&quot;/&gt;"},
        {u"{&quot;secret&quot;: &quot;S3cr3t&quot;}", "{&quot;secret&quot;: &quot;****&quot;}"},
        // a signed token
        {u"sent eyJhbGciOi.eyJzdWIi.c2ln", "Found access/device token. Log skipped."},
        // knowingly not masked
        {u"the password is S3cr3t", "the password is S3cr3t"},
        {u"userid=7 users: 8 <password/> <password></password>", "userid=7 users: 8 <password/> <password></password>"},
        {u"http://host:8080/path", "http://host:8080/path"},
        {u"Authorization: Negotiate S3cr3t", "Authorization: Negotiate S3cr3t"},
    };
    std::vector<std::u16string> messages;
    for (const Shown& row : rows)
        messages.push_back(row.message);
    logRound(messages);

    ASSERT_EQ(log.messages.size(), rows.size());
    EXPECT_EQ(log.summary.entries.size(), rows.size());
    EXPECT_EQ(summaryFile.entries.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(utf8(rows[i].message).substr(0, 120));
        EXPECT_EQ(log.messages[i], rows[i].shown);
        if (i < log.summary.entries.size()) {
            EXPECT_EQ(log.summary.entries[i], "ERROR: " + kept(rows[i].shown));
        }
        if (i < summaryFile.entries.size()) {
            EXPECT_EQ(summaryFile.entries[i], "ERROR: " + escapedMarkup(kept(rows[i].shown)));
        }
    }
    EXPECT_TRUE(log.stray.empty()) << log.stray[0];
}

// A line break inside a caller's text, in its message or in a column, is
// written as the line end and a tab: what follows never starts a record or
// an entry of the summary block, in Install.log or in Summary.htm.
TEST_F(CallerTextTest, ALineBreakInCallerTextNeverBeginsARecordOrAnEntry) {
    const std::string record = "12/25/26 09:00:00:000 | [FATAL] | 4242 | WQSetup | WQIM | ApplicationContext |  | WQIM | 4242 | Signature check failed";
    const std::u16string forged = unicode::utf8ToUtf16(record);
    const std::vector<Shown> rows = {
        {u"P1\r\n" + forged, "P1\r\n\t" + record},
        {u"disk full\nERROR: forged entry", "disk full\r\n\tERROR: forged entry"},
        {u"a\rWARN: forged", "a\r\n\tWARN: forged"},
        {u"a\r\r\nb\n\nc", "a\r\n\t\r\n\tb\r\n\t\r\n\tc"},
        {u"x\n" + unicode::utf8ToUtf16(kClosing) + u"\n - 0 fatal error(s), 0 error(s), 0 warnings(s) ",
         "x\r\n\t" + kClosing + "\r\n\t - 0 fatal error(s), 0 error(s), 0 warnings(s) "},
        {u"\nstarts and ends with one\n", "\r\n\tstarts and ends with one\r\n\t"},
        {u"\t12/25/26 09:00:00:000 | [FATAL] | a tab stays", "\t12/25/26 09:00:00:000 | [FATAL] | a tab stays"},
        {forged, record},  // no line break: one record's message, byte for byte
    };
    std::vector<std::u16string> messages;
    for (const Shown& row : rows)
        messages.push_back(row.message);
    // The component is the backend's text too: its line break stays inside
    // the record's first line.
    logRound(messages, u"Comp\r\n12/25/26 09:00:00:000 [FATAL]");

    EXPECT_TRUE(log.stray.empty()) << log.stray[0];
    for (const std::string& level : log.levels)
        EXPECT_NE(level, "FATAL");
    ASSERT_EQ(log.tags.size(), rows.size());
    EXPECT_NE(log.records[2].find(" | Comp\\x0D\\x0A12/25/26 09:00:00:000 [FATAL] | row 0 | "), std::string::npos)
        << log.records[2];
    ASSERT_EQ(log.messages.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string joined = rows[i].shown;
        joined = std::regex_replace(joined, std::regex("\r\n"), "\n");
        EXPECT_EQ(log.messages[i], joined) << i;
    }
    const std::string counts = " - 0 fatal error(s), " + std::to_string(rows.size()) + " error(s), 0 warnings(s) ";
    EXPECT_EQ(log.summary.counts, counts);
    EXPECT_EQ(summaryFile.counts, counts);
    ASSERT_EQ(log.summary.entries.size(), rows.size());
    ASSERT_EQ(summaryFile.entries.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string entry = std::regex_replace("ERROR: " + rows[i].shown, std::regex("\r\n"), "\n");
        EXPECT_EQ(log.summary.entries[i], entry) << i;
        EXPECT_EQ(summaryFile.entries[i], escapedMarkup(entry)) << i;
    }
}

// A backend's module, component and extra texts are shown masked as its
// messages are, in Install.log and in what reads it.
TEST_F(CallerTextTest, CredentialsInTheColumnsOfARecordAreMasked) {
    ApplicationContext::instance();
    installLogSink(WQIM_LEVEL_WARN, hostText(u"Mod password=S3cr3t"), hostText(u"Comp <password>S3cr3t</password>"),
                   hostText(u""), hostText(u"request user=bob&password=S3cr3t"), hostText(u"message"));
    ssim_endWorkflow();
    log = readInstallLog(logPath());
    bool found = false;
    for (const std::string& record : log.records) {
        EXPECT_EQ(record.find("S3cr3t"), std::string::npos) << record;
        found = found || record.find(" | Comp <password>****</password> | request user=****&password=**** | "
                                     "Mod password=**** | ") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

// Text that is not valid UTF-16 shows U+FFFD; control characters other
// than tab, CR and LF show as \xHH, so that no reader's terminal obeys them.
TEST_F(CallerTextTest, CharactersThatAreNotTextAreWrittenVisibly) {
    const std::u16string lone = std::u16string(u"lone ") + char16_t(0xD800) + u" high and " + char16_t(0xDC00) +
                                u" low, cut pair " + char16_t(0xD83D);
    const std::vector<Shown> rows = {
        {u"title \x1b]0;pwned\x07 done", "title \\x1B]0;pwned\\x07 done"},
        {u"clear \x1b[2J\x1b[H", "clear \\x1B[2J\\x1B[H"},
        {u"\x01 \x1f \x7f \x9b \x85", "\\x01 \\x1F \\x7F \\x9B \\x85"},
        {lone, "lone \xEF\xBF\xBD high and \xEF\xBF\xBD low, cut pair \xEF\xBF\xBD"},
        {u"pair \U0001F600 and tab\tstay", "pair \xF0\x9F\x98\x80 and tab\tstay"},
    };
    std::vector<std::u16string> messages;
    for (const Shown& row : rows)
        messages.push_back(row.message);
    logRound(messages);

    EXPECT_TRUE(log.validUtf16);
    ASSERT_EQ(log.messages.size(), rows.size());
    ASSERT_EQ(summaryFile.entries.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(log.messages[i], rows[i].shown) << i;
        EXPECT_EQ(log.summary.entries[i], "ERROR: " + rows[i].shown) << i;
        EXPECT_EQ(summaryFile.entries[i], "ERROR: " + rows[i].shown) << i;
    }
}

// An element one counted line leaves open hides nothing of the lines after it.
TEST_F(CallerTextTest, EachCountedLineIsMaskedOnItsOwn) {
    std::vector<std::u16string> messages = {u"proxy <password>never closed"};
    for (int i = 0; i < 15; ++i)
        messages.push_back(u"plain line " + unicode::utf8ToUtf16(std::to_string(i)));
    messages.push_back(u"a closing tag </password> alone");
    logRound(messages);

    ASSERT_EQ(log.summary.entries.size(), messages.size());
    ASSERT_EQ(summaryFile.entries.size(), messages.size());
    EXPECT_EQ(log.summary.entries[0], "ERROR: proxy <password>****");
    EXPECT_EQ(summaryFile.entries[0], "ERROR: proxy &lt;password&gt;****");
    for (std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_EQ(log.summary.entries[i], "ERROR: " + utf8(messages[i]));
        EXPECT_EQ(summaryFile.entries[i], "ERROR: " + escapedMarkup(utf8(messages[i])));
    }
}

} // namespace
} // namespace wqim
