// wqim-host log --follow --json as the source of a log transport, with the
// real thing: syslog-ng runs it as a program() source while writer
// processes log through the library into one Install.log and rotate it at
// least five times, one of them killed on the way. Every record of the
// log's files reaches syslog-ng's output once, each process's in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogFiles.h"
#include "RecordTime.h"
#include "Text.h"

extern char** environ;

namespace wqimhost {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Seen {
    std::string time, process, thread, body;
    bool operator==(const Seen& other) const {
        return time == other.time && process == other.process && thread == other.thread && body == other.body;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.time << " " << seen.process << "/" << seen.thread << " " << seen.body.substr(0, 60);
}

// The JSON string after "key":, unescaped; the lines are wqim-host's, each
// key once in them.
std::string field(const std::string& line, const std::string& key) {
    const std::string start = "\"" + key + "\":\"";
    std::size_t at = line.find(start);
    if (at == std::string::npos)
        return "?";
    std::string value;
    for (at += start.size(); at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
            value += line[at];
            continue;
        }
        const char c = line[++at];
        if (c == 'n')
            value += '\n';
        else if (c == 'r')
            value += '\r';
        else if (c == 't')
            value += '\t';
        else if (c == 'u') {
            appendUtf8(value, static_cast<uint32_t>(std::stoul(line.substr(at + 1, 4), nullptr, 16)));
            at += 4;
        } else
            value += c;
    }
    return value;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
            const fs::path& output) {
    std::vector<std::string> environment = variables;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv, envp;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::vector<std::string> completeLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// syslog-ng's version for the configuration's @version, "3.38".
std::string syslogNgVersion() {
    const std::string command = std::string(SYSLOG_NG) + " --version";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    if (pipe)
        pclose(pipe);
    const std::size_t open = text.find('(');
    const std::size_t second = text.find('.', text.find('.', open) + 1);
    return open == std::string::npos || second == std::string::npos ? "3.38" : text.substr(open + 1, second - open - 1);
}

TEST(FollowSyslog, EveryRecordOnceAndInOrderAcrossRotations) {
    const fs::path work = fs::path(WORK);
    fs::remove_all(work);
    const fs::path common = work / "common", logFolder = common / "Norvane/Installers";
    fs::create_directories(logFolder);
    fs::create_directories(common / "Norvane/Norvane Desktop Common/WQBox");
    fs::create_directories(work / "data");
    fs::create_directories(work / "tmp");
    fs::permissions(work / "tmp", fs::perms::owner_all);
    fs::copy_file(LOGGING_BACKEND, common / "Norvane/Norvane Desktop Common/WQBox/libwqpim.so");
    std::ofstream(logFolder / "vrt.trace") << "keeplogs";  // every copy stays, to be counted
    const fs::path live = logFolder / "Install.log";
    const std::vector<std::string> machine = {"WQIM_PROGRAM_FILES_COMMON=" + common.string(),
                                              "WQIM_COMMON_APPDATA=" + (work / "data").string(),
                                              "TMPDIR=" + (work / "tmp").string()};
    const fs::path received = work / "received.jsonl";
    std::ofstream(work / "syslog-ng.conf")
        << "@version: " << syslogNgVersion() << "\n"
        << "options { stats-freq(0); log-msg-size(65536); };\n"
        << "source s_wqim { program(\"'" << WQIM_HOST << "' --json log --follow --path '" << live.string()
        << "'\" flags(no-parse)); };\n"
        << "destination d_records { file(\"" << received.string() << "\" template(\"${MESSAGE}\\n\")); };\n"
        << "log { source(s_wqim); destination(d_records); };\n";
    const pid_t syslog = spawn({SYSLOG_NG, "-F", "--no-caps", "-f", (work / "syslog-ng.conf").string(), "-R",
                                (work / "persist").string(), "-p", (work / "pid").string(), "-c",
                                (work / "control").string()},
                               {}, work / "syslog-ng.out");
    // syslog-ng ends with the test, whichever way the test ends.
    struct Stop {
        pid_t pid;
        ~Stop() {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitFor(pid);
            }
        }
    } stop{syslog};
    auto writer = [&](const std::string& request) {
        return spawn({WQIM_HOST, "launch", request}, machine, work / "writers.out");
    };
    auto receivedCount = [&] { return completeLines(received).size(); };
    // Until done, or until nothing more has come for 20 s.
    auto waitUntil = [&](auto done) {
        std::size_t seen = receivedCount();
        for (auto quietSince = Clock::now(); !done() && Clock::now() - quietSince < std::chrono::seconds(20);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::size_t now = receivedCount();
            if (now != seen) {
                seen = now;
                quietSince = Clock::now();
            }
        }
        return done();
    };

    // A first workflow, once through: the source runs and follows.
    EXPECT_EQ(waitFor(writer("1:10:hello")), 0);
    ASSERT_TRUE(waitUntil([&] { return receivedCount() > 0; })) << "syslog-ng received nothing";

    // Four writers of 1500 characters a record, and a fifth killed on its way.
    std::vector<pid_t> writers;
    for (const char* tag : {"w1", "w2", "w3", "w4"})
        writers.push_back(writer(std::string("5000:1500:") + tag));
    const pid_t killed = writer("200000:200:k");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(killed, SIGKILL);
    waitFor(killed);
    for (const pid_t w : writers)
        EXPECT_EQ(waitFor(w), 0);
    // The next writer puts right what the killed one may have left.
    EXPECT_EQ(waitFor(writer("1:10:last")), 0);

    const std::vector<fs::path> files = logFiles(live, true);
    EXPECT_GE(files.size(), 6u) << "fewer than five rotations";
    std::vector<Seen> written;
    for (const fs::path& file : files)
        readRecords(file, [&](LogRecord& record) {
            std::string time;
            isoTime(record.time, std::nullopt, time);
            written.push_back({time, record.process, record.thread, record.message});
        });
    ASSERT_TRUE(waitUntil([&] { return receivedCount() >= written.size(); }))
        << receivedCount() << " of " << written.size() << " records received";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more comes
    kill(syslog, SIGTERM);
    waitFor(syslog);
    stop.pid = 0;

    std::map<std::string, std::vector<Seen>> byProcess, receivedByProcess;
    for (const Seen& seen : written)
        byProcess[seen.process].push_back(seen);
    std::size_t count = 0;
    for (const std::string& line : completeLines(received)) {
        const Seen seen{field(line, "timestamp"), field(line, "process"), field(line, "thread"), field(line, "body")};
        receivedByProcess[seen.process].push_back(seen);
        ++count;
    }
    EXPECT_EQ(count, written.size());
    ASSERT_EQ(receivedByProcess.size(), byProcess.size());
    for (const auto& [process, records] : byProcess) {
        const std::vector<Seen>& got = receivedByProcess[process];
        ASSERT_EQ(got.size(), records.size()) << "process " << process;
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(got[i], records[i]) << "process " << process << ", record " << i;
    }
    fs::remove_all(work);
}

} // namespace
} // namespace wqimhost
