// "Install.log" as the library writes it when the host installs no log callback.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "MachineFolders.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "installlog/InstallLogSink.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"
#include "wqim.h"

namespace fs = std::filesystem;

namespace wqim {
namespace {

const wqim_char_t* w(const char16_t* s) { return reinterpret_cast<const wqim_char_t*>(s); }

// The lines of a UTF-16LE file: its mark, then the text split at "\r\n".
struct LogFile {
    bool marked = false;
    std::vector<std::string> lines;
};

LogFile readLog(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LogFile file;
    file.marked = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    std::u16string content;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        content.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::size_t start = 0;
    for (std::size_t end; (end = content.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        file.lines.push_back(unicode::utf16ToUtf8(content.substr(start, end - start)));
    if (start < content.size())
        file.lines.push_back(unicode::utf16ToUtf8(content.substr(start)) + "<no line end>");
    return file;
}

// Time stamp, level, process, then the given columns and the message.
std::regex record(const std::string& level, const std::string& columns, const std::string& message) {
    const std::string pid = std::to_string(platform::currentProcessId());
    return std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \| \[)" + level + R"(\] \| )" + pid + " \\| " +
                      columns + R"( \| \d+ \| )" + message);
}

const std::string kContext = R"(WQSetup \| WQIM \| ApplicationContext \|  \| WQIM)";

class InstallLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ssim_endWorkflow();
        std::error_code ignored;
        fs::remove(logPath(), ignored);  // the Wine prefix keeps it between runs
    }
    void TearDown() override { ssim_endWorkflow(); }
    fs::path logPath() const { return folders.programFilesCommon() / "Norvane" / "Installers" / "Install.log"; }

    test::MachineFolders folders;
};

TEST_F(InstallLogTest, WorkflowWritesBannersExitCodeAndSummary) {
    HostRequestRecord action{};
    action.name = w(u"install");
    EXPECT_EQ(ssim_UserAction(&action), 1);  // no backend: refused, but the context exists
    EXPECT_EQ(installLogSink(WQIM_LEVEL_WARN, w(u"WQPIM"), w(u"Disk"), w(u"x"), w(u"id7"), w(u"disk %d"), 3), 0);
    EXPECT_EQ(ssim_endWorkflow(), 0);

    const LogFile log = readLog(logPath());
    EXPECT_TRUE(log.marked);
    const std::string heading = "-------------------------------------- Summary --------------------------------------";
    const std::vector<std::regex> expected = {
        record("INFO", kContext, R"(\*{25} START Norvane Setup \*{25})"),
        record("INFO", kContext, R"(Norvane Setup Version: 4\.9\.0\.504)"),
        record("WARN", R"(WQSetup \| WQPIM \| Disk \| id7 \| WQPIM)", "disk 3"),
        record("INFO", kContext, "Exit Code: 0"),
        std::regex(heading),
        std::regex(R"( - 0 fatal error\(s\), 0 error\(s\), 1 warnings\(s\) )"),
        std::regex(""),
        std::regex("WARN: disk 3"),
        std::regex(std::string(85, '-')),
        std::regex(""),
        record("INFO", kContext, R"(\*{25}  END Norvane Setup  \*{25})"),
    };
    ASSERT_EQ(log.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(std::regex_match(log.lines[i], expected[i])) << i << ": " << log.lines[i];
}

void write(InstallLog& log, int32_t level, const char16_t* module, const char16_t* component,
           const char16_t* extra2, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    log.writeRecord(level, module, component, extra2, format, &args);
    va_end(args);
}

TEST_F(InstallLogTest, RecordsCarryTheCallersTagsAndKeepTheLastModule) {
    {
        InstallLog log(&installLogSink);
        write(log, 30, u"WQPIM", u"Session", u"e2", u"one %s", u"x");
        write(log, 30, nullptr, nullptr, nullptr, u"two");  // module and component stay, tags are empty
        write(log, 20, u"M", u"C", u"", u"below the threshold");
        write(log, 70, u"M", nullptr, u"", u"none");
        log.writeRecord(30, u"M", u"C", u"", u"literal %s", nullptr);
        std::string summary;
        log.summary(summary);
        EXPECT_NE(summary.find(" - 0 fatal error(s), 0 error(s), 0 warnings(s) "), std::string::npos)
            << "writing counts nothing";
    }
    const LogFile file = readLog(logPath());
    const std::vector<std::regex> expected = {
        record("INFO", R"(WQSetup \| WQPIM \| Session \| e2 \| WQPIM)", "one x"),
        record("INFO", R"(WQSetup \| WQPIM \| Session \|  \| )", "two"),
        record("NONE", R"(WQSetup \| M \| C \|  \| M)", "none"),
        record("INFO", R"(WQSetup \| M \| C \|  \| M)", "literal %s"),
    };
    ASSERT_EQ(file.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(std::regex_match(file.lines[i], expected[i])) << i << ": " << file.lines[i];
}

void count(InstallLog& log, int32_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    log.countLine(level, format, &args);
    va_end(args);
}

TEST_F(InstallLogTest, SummaryListsFatalThenErrorThenWarningLinesAndRetryForgetsErrors) {
    InstallLog log(&installLogSink);
    const std::string heading = "\r\n-------------------------------------- Summary --------------------------------------\r\n";
    const std::string closing = "\r\n" + std::string(85, '-') + "\r\n";
    std::string text = "Exit Code: 0";
    log.summary(text);
    EXPECT_EQ(text, "Exit Code: 0" + heading + " - 0 fatal error(s), 0 error(s), 0 warnings(s) \r\n" + closing);

    count(log, 50, u"error %d", 1);
    count(log, 40, u"warn");
    count(log, 60, u"fatal %s", u"a");
    count(log, 30, u"info %s", u"not counted");
    count(log, 70, u"none");
    count(log, 60, u"fatal b");
    log.countLine(50, u"literal %s", nullptr);
    text.clear();
    log.summary(text);
    EXPECT_EQ(text, heading + " - 2 fatal error(s), 2 error(s), 1 warnings(s) \r\n" +
                        "\r\nFATAL: fatal a\r\nFATAL: fatal b\r\nERROR: error 1\r\nERROR: literal %s\r\nWARN: warn" +
                        closing);

    log.resetErrors();
    text.clear();
    log.summary(text);
    EXPECT_EQ(text, heading + " - 2 fatal error(s), 0 error(s), 1 warnings(s) \r\n" +
                        "\r\nFATAL: fatal a\r\nFATAL: fatal b\r\nWARN: warn" + closing);
}

TEST_F(InstallLogTest, CountedMessageIsCutAt4094Characters) {
    InstallLog log(&installLogSink);
    const std::u16string longText(5000, u'x');
    count(log, 40, u"%s", longText.c_str());
    std::string text;
    log.summary(text);
    EXPECT_NE(text.find("WARN: " + std::string(4094, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(4095, 'x')), std::string::npos);
}

} // namespace
} // namespace wqim
