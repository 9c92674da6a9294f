// wqim-host log --follow --json as the source of a log transport, with the
// real thing: syslog-ng runs it as a program() source while writer
// processes log through the library into one Install.log and rotate it at
// least five times, one of them killed on the way; syslog-ng is stopped in
// the middle while writers rotate the log twice, and started again, its
// follower going on from the place kept in its --state file. Every record
// of the log's files reaches syslog-ng's output once, each process's in
// order. And the place is kept only for records that the reader of the
// follower's pipe took from it: what a reader that stopped left in it
// comes again from the next follower.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FollowState.h"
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

// out: standard output's descriptor, else output (both outputs, appended).
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
            const fs::path& output, int out = -1) {
    std::vector<std::string> environment = variables;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    const pid_t child = fork();
    if (child == 0) {
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out >= 0 ? out : file, 1);
        dup2(file, 2);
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
    const fs::path received = work / "received.jsonl", state = work / "follow.state";
    std::ofstream(work / "syslog-ng.conf")
        << "@version: " << syslogNgVersion() << "\n"
        << "options { stats-freq(0); log-msg-size(65536); };\n"
        << "source s_wqim { program(\"exec '" << WQIM_HOST << "' --json log --follow --path '" << live.string()
        << "' --state '" << state.string() << "'\" flags(no-parse)); };\n"
        << "destination d_records { file(\"" << received.string() << "\" template(\"${MESSAGE}\\n\")); };\n"
        << "log { source(s_wqim); destination(d_records); };\n";
    // syslog-ng ends with the test, whichever way the test ends.
    struct Syslog {
        pid_t pid = 0;
        void start(const fs::path& work) {
            pid = spawn({SYSLOG_NG, "-F", "--no-caps", "-f", (work / "syslog-ng.conf").string(), "-R",
                         (work / "persist").string(), "-p", (work / "pid").string(), "-c", (work / "control").string()},
                        {}, work / "syslog-ng.out");
        }
        void stop() {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitFor(pid);
            }
            pid = 0;
        }
        ~Syslog() { stop(); }
    } syslog;
    syslog.start(work);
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

    auto written = [&] {
        std::vector<Seen> records;
        for (const fs::path& file : logFiles(live, true))
            readRecords(file, [&](LogRecord& record) {
                std::string time;
                isoTime(record.time, std::nullopt, time);
                records.push_back({time, record.process, record.thread, record.message});
            });
        return records;
    };

    // A first workflow, once through: the source runs and follows.
    EXPECT_EQ(waitFor(writer("1:10:hello")), 0);
    ASSERT_TRUE(waitUntil([&] { return receivedCount() > 0; })) << "syslog-ng received nothing";

    // Stopped once the follower has kept its place after the last record,
    // then two writers rotate the log at least twice before it starts again.
    const std::size_t before = written().size();
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream in(state, std::ios::binary);
        FollowState kept;
        std::string problem;
        std::error_code error;
        return receivedCount() >= before &&
               parseState(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), kept,
                          problem) &&
               kept.position.offset == fs::file_size(live, error);
    })) << receivedCount() << " of " << before << " records received, or no place kept in " << state;
    syslog.stop();
    const std::size_t filesBefore = logFiles(live, true).size();
    const pid_t s1 = writer("5000:1500:s1"), s2 = writer("5000:1500:s2");
    EXPECT_EQ(waitFor(s1), 0);
    EXPECT_EQ(waitFor(s2), 0);
    EXPECT_GE(logFiles(live, true).size(), filesBefore + 2) << "fewer than two rotations while stopped";
    syslog.start(work);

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

    EXPECT_GE(logFiles(live, true).size(), 6u) << "fewer than five rotations";
    const std::vector<Seen> all = written();
    ASSERT_TRUE(waitUntil([&] { return receivedCount() >= all.size(); }))
        << receivedCount() << " of " << all.size() << " records received";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more comes
    syslog.stop();

    std::map<std::string, std::vector<Seen>> byProcess, receivedByProcess;
    for (const Seen& seen : all)
        byProcess[seen.process].push_back(seen);
    std::size_t count = 0;
    for (const std::string& line : completeLines(received)) {
        const Seen seen{field(line, "timestamp"), field(line, "process"), field(line, "thread"), field(line, "body")};
        receivedByProcess[seen.process].push_back(seen);
        ++count;
    }
    EXPECT_EQ(count, all.size());
    ASSERT_EQ(receivedByProcess.size(), byProcess.size());
    for (const auto& [process, records] : byProcess) {
        const std::vector<Seen>& got = receivedByProcess[process];
        ASSERT_EQ(got.size(), records.size()) << "process " << process;
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(got[i], records[i]) << "process " << process << ", record " << i;
    }
    fs::remove_all(work);
}

// A reader that takes nothing yet, then stops: the follower writes the
// records into its pipe but keeps no place for them until they are taken,
// and a follower started again hands out those it left there, never one
// that was taken.
TEST(FollowTransport, ARecordCountsOnceItsReaderTookIt) {
    const fs::path work = fs::path(WORK) += "-pipe";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path live = work / "Install.log", state = work / "follow.state";
    auto append = [&](const std::string& name) {
        static int second = 0;
        const std::string text = "01/05/24 14:03:" + std::to_string(10 + second++) +
                                 ":000 | [INFO] | 812 | WQSetup | WQPIM | Backend |  | WQPIM | 96 | " + name + "\r\n";
        std::ofstream out(live, std::ios::binary | std::ios::app);
        for (const wqim_char_t unit : fromUtf8(text))
            out << static_cast<char>(unit & 0xFF) << static_cast<char>(unit >> 8);
    };
    std::ofstream(live, std::ios::binary) << "\xFF\xFE";
    for (const char* name : {"r1", "r2", "r3"})
        append(name);
    struct Follower {
        pid_t pid = 0;
        int reader = -1;
        std::string taken;
        void start(const fs::path& live, const fs::path& state, const fs::path& work) {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);  // the follower holds no reader of its own
            pid = spawn({WQIM_HOST, "--json", "log", "--follow", "--path", live.string(), "--state", state.string()},
                        {}, work / "follower.out", ends[1]);
            close(ends[1]);
            reader = ends[0];
        }
        std::size_t untaken() const {
            int bytes = 0;
            return ioctl(reader, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
        }
        // Takes what the pipe holds until it ends with that many lines in all.
        void take(std::size_t lines) {
            for (auto until = Clock::now() + std::chrono::seconds(20);
                 std::count(taken.begin(), taken.end(), '\n') < static_cast<long>(lines) && Clock::now() < until;) {
                pollfd in{reader, POLLIN, 0};
                char buffer[4096];
                if (poll(&in, 1, 100) == 1) {
                    const ssize_t got = read(reader, buffer, sizeof buffer);
                    if (got <= 0)
                        break;
                    taken.append(buffer, static_cast<std::size_t>(got));
                }
            }
        }
        std::vector<std::string> bodies() const {
            std::vector<std::string> names;
            std::size_t from = 0;
            for (std::size_t end; (end = taken.find('\n', from)) != std::string::npos; from = end + 1)
                names.push_back(field(taken.substr(from, end - from), "body"));
            return names;
        }
        void end() {
            if (reader >= 0)
                close(reader);
            reader = -1;
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitFor(pid);
            }
            pid = 0;
        }
        ~Follower() { end(); }
    };
    auto waitFor = [](auto done) {
        for (auto until = Clock::now() + std::chrono::seconds(20); !done() && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };

    Follower first;
    first.start(live, state, work);
    ASSERT_TRUE(waitFor([&] { return first.untaken() > 0; })) << "the follower wrote nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // time it would have to keep its place
    EXPECT_FALSE(fs::exists(state)) << "a place kept for records still in the pipe";
    first.take(3);
    EXPECT_EQ(first.bodies(), (std::vector<std::string>{"r1", "r2", "r3"}));
    ASSERT_TRUE(waitFor([&] { return fs::exists(state); })) << "no place kept once the records were taken";

    // r4 goes into the pipe, whose reader then stops without taking it.
    append("r4");
    ASSERT_TRUE(waitFor([&] { return first.untaken() > 0; }));
    close(first.reader);
    first.reader = -1;
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(waitFor([&] { return ended = ended || waitpid(first.pid, &status, WNOHANG) == first.pid; }))
        << "the follower went on without a reader";
    first.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 3 : WTERMSIG(status) == SIGPIPE) << status;

    Follower second;
    second.start(live, state, work);
    second.take(1);
    append("r5");
    second.take(2);
    second.end();
    EXPECT_EQ(second.bodies(), (std::vector<std::string>{"r4", "r5"}));
    fs::remove_all(work);
}

} // namespace
} // namespace wqimhost
