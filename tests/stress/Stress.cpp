// Drives the library as hosts and backends do, all at once: threads and
// processes logging through the install-log sink, logs rotating under heavy
// logging, writers killed mid-stream, a lock squatted past its wait, and
// final events on several threads writing "Summary.htm", and host threads
// calling the exports at once against the reference backend. It counts what
// reached the logs and exits non-zero when a line was lost, torn or
// duplicated, a summary write failed, or a workflow did not end.
//
//   stress [--quick] [scenario...]
//   scenarios: threads processes rotation kill squat summary exports
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LogText.h"
#include "MachineFolders.h"
#include "host/ApplicationContext.h"
#include "host/BackendProgress.h"
#include "installlog/InstallLog.h"
#include "installlog/InstallLogSink.h"
#include "logfiles/LogFileLock.h"
#include "platform/DynamicLibrary.h"
#include "util/HostText.h"
#include "wqim.h"
#include "wqpim.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace wqim::stress {
namespace {

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void touch(const fs::path& path, const std::string& text = "x") { std::ofstream(path, std::ios::binary) << text; }

bool waitForFile(const fs::path& path) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---------------------------------------------------------------- writers

// One workflow of this process: the context opens the install log, threads
// log lines as a backend's threads do, the workflow ends with its summary.
// Returns the longest single sink call in milliseconds.
// pad: a filler for the first tag column, so that fewer lines fill a log.
long long writeWorkflow(const std::string& tag, int threads, int lines, int spacingUs, int pad = 0) {
    const std::u16string filler(static_cast<std::size_t>(pad), u'x');
    HostRequestRecord action{};
    action.name = hostText(u"install");
    ssim_UserAction(&action);  // no backend: refused, but the context and its log exist
    std::atomic<long long> longest{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::u16string format = u"%hs t%d l%d";
            for (int i = 0; i < lines; ++i) {
                const auto start = Clock::now();
                installLogSink(WQIM_LEVEL_INFO, hostText(u"Stress"), hostText(u"Writer"), hostText(u""), hostText(filler),
                               hostText(format), tag.c_str(), t, i);
                const long long took = msSince(start);
                long long seen = longest.load();
                while (took > seen && !longest.compare_exchange_weak(seen, took)) {
                }
                if (spacingUs > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(spacingUs));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    ssim_endWorkflow();
    return longest;
}

// Child roles, started by the scenarios below with the same program.
int runChild(const std::vector<std::string>& args) {
    const std::string& role = args[0];
    const fs::path control = fs::u8path(args[1]);
    if (role == "writer") {  // writer control tag threads lines spacingUs pad
        touch(control / ("ready-" + args[2]));
        if (!waitForFile(control / "go"))
            return 2;
        const long long longest =
            writeWorkflow(args[2], std::stoi(args[3]), std::stoi(args[4]), std::stoi(args[5]), std::stoi(args[6]));
        touch(control / ("longest-" + args[2]), std::to_string(longest));
        return 0;
    }
    if (role == "runaway") {  // runaway control tag: writes until killed
        HostRequestRecord action{};
        action.name = hostText(u"install");
        ssim_UserAction(&action);
        touch(control / ("running-" + args[2]));
        for (int i = 0;; ++i)
            installLogSink(WQIM_LEVEL_INFO, hostText(u"Stress"), hostText(u"Runaway"), hostText(u""), hostText(u""), hostText(u"%hs l%d"),
                           args[2].c_str(), i);
    }
    return 2;
}

std::unique_ptr<test::ChildProcess> startChild(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--child"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::ChildProcess>(all);
}

// ---------------------------------------------------------------- counting

struct Figures {
    long long written = 0;     // lines the writers handed to the library
    long long lost = 0;        // expected lines in no log
    long long torn = 0;        // log lines that are neither a whole record nor a summary line
    long long duplicated = 0;  // expected lines found more than once
    long long dropped = 0;     // lost while the lock was held elsewhere (documented)
    long long summaryWrites = 0;
    long long summaryFailed = 0;
    long long cutReads = 0;
    long long longestWaitMs = 0;
    int logFiles = 0;   // the live log and its rotated copies
    bool ended = true;  // every workflow's summary and end banner reached the log
};

bool summaryPiece(const std::string& line) {
    return line.empty() || line.rfind(" - ", 0) == 0 || line.rfind("FATAL: ", 0) == 0 ||
           line.rfind("ERROR: ", 0) == 0 || line.rfind("WARN: ", 0) == 0 ||
           line.find("----------") == 0;
}

// Every record message of the live log and its rotated copies, counted.
std::map<std::string, int> countMessages(const fs::path& folder, Figures& figures, int& endBanners) {
    std::map<std::string, int> seen;
    endBanners = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().u8string();
        if (name.rfind("Install", 0) != 0 || entry.path().extension() != ".log")
            continue;
        ++figures.logFiles;
        const test::LogText log = test::readLogText(entry.path());
        if (log.cutAtEnd)
            ++figures.torn;
        for (const std::string& line : log.lines) {
            const std::string message = test::recordMessage(line);
            if (!message.empty()) {
                ++seen[message];
                endBanners += message == "*************************  END Norvane Setup  *************************";
            } else if (!summaryPiece(line)) {
                ++figures.torn;
            }
        }
    }
    return seen;
}

void expectLines(const std::map<std::string, int>& seen, const std::string& tag, int threads, int lines,
                 Figures& figures) {
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < lines; ++i) {
            const auto found = seen.find(tag + " t" + std::to_string(t) + " l" + std::to_string(i));
            if (found == seen.end())
                ++figures.lost;
            else if (found->second > 1)
                figures.duplicated += found->second - 1;
        }
    }
    figures.written += static_cast<long long>(threads) * lines;
}

// ---------------------------------------------------------------- scenarios

struct Setting {
    bool quick = false;
    fs::path logFolder;   // where the install log is
    fs::path work;        // control files of one scenario
};

void freshFolders(const Setting& setting) {
    std::error_code ignored;
    ssim_endWorkflow();
    for (const auto& entry : fs::directory_iterator(setting.logFolder, ignored))
        fs::remove_all(entry.path(), ignored);
    fs::remove_all(setting.work, ignored);
    fs::create_directories(setting.work);
}

long long readNumber(const fs::path& path) {
    std::ifstream in(path);
    long long value = 0;
    in >> value;
    return value;
}

// Writer processes starting together on a folder without a log.
Figures runWriters(const Setting& setting, int processes, int threads, int lines, int spacingUs, int pad,
                   const std::function<void()>& meanwhile = nullptr) {
    Figures figures;
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int p = 0; p < processes; ++p)
        children.push_back(startChild({"writer", setting.work.u8string(), "p" + std::to_string(p),
                                       std::to_string(threads), std::to_string(lines), std::to_string(spacingUs),
                                       std::to_string(pad)}));
    for (int p = 0; p < processes; ++p)
        waitForFile(setting.work / ("ready-p" + std::to_string(p)));
    touch(setting.work / "go");
    if (meanwhile)
        meanwhile();
    for (auto& child : children) {
        if (child->wait() != 0)
            figures.ended = false;
    }
    int endBanners = 0;
    const auto seen = countMessages(setting.logFolder, figures, endBanners);
    for (int p = 0; p < processes; ++p) {
        expectLines(seen, "p" + std::to_string(p), threads, lines, figures);
        figures.longestWaitMs =
            std::max(figures.longestWaitMs, readNumber(setting.work / ("longest-p" + std::to_string(p))));
    }
    figures.ended = figures.ended && endBanners == processes;
    return figures;
}

Figures threadsScenario(const Setting& setting) {
    freshFolders(setting);
    Figures figures;
    const int threads = setting.quick ? 4 : 8;
    const int lines = setting.quick ? 500 : 5000;
    figures.longestWaitMs = writeWorkflow("solo", threads, lines, 0);
    int endBanners = 0;
    expectLines(countMessages(setting.logFolder, figures, endBanners), "solo", threads, lines, figures);
    figures.ended = endBanners == 1;
    return figures;
}

Figures processesScenario(const Setting& setting) {
    freshFolders(setting);
    Figures figures = runWriters(setting, 4, setting.quick ? 2 : 4, setting.quick ? 250 : 2500, 0, 0);
    // A process that took a half-made log for one in the wrong form sets it aside.
    for (const auto& entry : fs::directory_iterator(setting.logFolder))
        figures.lost += entry.path().filename() != "Install.log" ? 1 : 0;
    return figures;
}

// More than the size limit in each: the live log rotates while other
// processes write. The keep-logs switch keeps every copy for counting.
Figures rotationScenario(const Setting& setting) {
    freshFolders(setting);
    touch(setting.logFolder / "vrt.trace", "keeplogs");
    // Lines of about 2.2 KB. A target counts what it wrote itself, so each
    // process writes more than the 10 MiB limit: 5000 lines at least.
    if (setting.quick)
        return runWriters(setting, 2, 2, 2500, 0, 1000);
    return runWriters(setting, 4, 2, 6000, 0, 1000);
}

// Writers killed mid-stream beside steady ones: no line of anyone is torn,
// and no line of a steady writer is lost.
Figures killScenario(const Setting& setting) {
    freshFolders(setting);
    const int kills = setting.quick ? 4 : 12;
    return runWriters(setting, 3, 1, setting.quick ? 1500 : 6000, 100, 0, [&] {
        for (int k = 0; k < kills; ++k) {
            const std::string tag = "r" + std::to_string(k);
            auto runaway = startChild({"runaway", setting.work.u8string(), tag});
            waitForFile(setting.work / ("running-" + tag));
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * k));
            runaway->kill();
        }
    });
}

// Another process holds the log's lock past the wait while writers log:
// what they log meanwhile is dropped, nothing after it, and each workflow
// still ends with its summary.
Figures squatScenario(const Setting& setting) {
    freshFolders(setting);
    const int lines = setting.quick ? 1500 : 3000;
    Figures figures = runWriters(setting, 2, 2, lines, 1000, 0, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        mira::LogFileLock lock;
        lock.create(u"Install.log");
        if (lock.wait()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2600));
            lock.release();
        }
    });
    // One gap per thread is the squat; lines missing anywhere else are lost.
    int endBanners = 0;
    Figures recount;
    const auto seen = countMessages(setting.logFolder, recount, endBanners);
    figures.lost = 0;
    for (int p = 0; p < 2; ++p) {
        for (int t = 0; t < 2; ++t) {
            std::vector<bool> present(lines);
            for (int i = 0; i < lines; ++i)
                present[i] = seen.count("p" + std::to_string(p) + " t" + std::to_string(t) + " l" + std::to_string(i)) > 0;
            int first = 0;
            while (first < lines && present[first])
                ++first;
            int last = first;
            while (last < lines && !present[last])
                ++last;
            figures.dropped += last - first;
            for (int i = last; i < lines; ++i)
                figures.lost += present[i] ? 0 : 1;
        }
    }
    return figures;
}

// Final events on several threads at once, a reader watching the file.
Figures summaryScenario(const Setting& setting) {
    freshFolders(setting);
    Figures figures;
    HostRequestRecord action{};
    action.name = hostText(u"install");
    ssim_UserAction(&action);
    ApplicationContext& context = ApplicationContext::instance();
    for (int i = 0; i < 200; ++i)
        installLogSink(WQIM_LEVEL_WARN, hostText(u"Stress"), hostText(u"Summary"), hostText(u""), hostText(u""), hostText(u"warning %d <b>&</b>"), i);
    std::u16string first;
    context.writeSummaryFile(first);
    const fs::path summary = fs::path(first);
    std::atomic<bool> writing{true};
    std::atomic<long long> cut{0};
    std::thread reader([&] {
        while (writing) {
            std::ifstream in(summary, std::ios::binary);
            if (!in.is_open())
                continue;  // refused while it is replaced: a browser tries again
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.rfind("<PRE>", 0) != 0 || content.size() < 11 || content.substr(content.size() - 6) != "</PRE>")
                ++cut;
            in.close();
            // A browser reads now and then; one that never lets go would
            // block every replacement on Windows.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int threads = 8;
    const int events = setting.quick ? 3 : 10;
    std::vector<std::thread> backend;
    for (int t = 0; t < threads; ++t) {
        backend.emplace_back([events] {
            BackendProgressRecord final{};
            final.sessionID = hostText(u"S");
            final.progressType = WQPIM_PROGRESS_SUCCEEDED;
            final.genericProgressMessage = hostText(u"done");
            for (int e = 0; e < events; ++e)
                onBackendProgress(&final);
        });
    }
    for (std::thread& thread : backend)
        thread.join();
    writing = false;
    reader.join();
    figures.summaryWrites = threads * events + 1;
    figures.cutReads = cut;
    // Each failed write is logged, and so counted, as an ERROR.
    std::string text;
    context.installLog().summary(text);
    for (std::size_t at = text.find("\r\nERROR: Failed to"); at != std::string::npos;
         at = text.find("\r\nERROR: Failed to", at + 1)) {
        if (figures.summaryFailed++ == 0)
            std::fprintf(stderr, "%s\n", text.substr(at + 2, text.find("\r\n", at + 2) - at - 2).c_str());
    }
    ssim_endWorkflow();
    return figures;
}

// Host threads calling the exports at once, each running workflows against
// the reference backend while its workers report and end runs: every call
// returns 0 or 1 (1 when another thread's end came between a thread's
// calls), every workflow that began ends once, no record is torn, and no
// context outlives the last end. "written" counts the export calls.
std::atomic<long long> finalNotifications{0};

int WQIM_CDECL countFinals(const HostProgressNotification* notification) {
    if (notification->kind == WQIM_PROGRESS_KIND_FINAL)
        ++finalNotifications;
    return 0;
}

Figures exportsScenario(const Setting& setting) {
    freshFolders(setting);
    const fs::path backend = setting.logFolder.parent_path() / "Norvane Desktop Common" / "WQBox" /
                             fs::path(std::u16string(platform::backendLibraryFileName()));
    std::error_code ignored;
    fs::create_directories(backend.parent_path(), ignored);
    fs::copy_file(WQIM_REFERENCE_BACKEND, backend, fs::copy_options::overwrite_existing, ignored);

    Figures figures;
    finalNotifications = 0;
    const int threads = 8;
    const int rounds = setting.quick ? 10 : 100;
    std::atomic<long long> calls{0}, longest{0}, unexpected{0};
    HostCallbackRecord host{&countFinals};
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t) {
        hosts.emplace_back([&, t] {
            auto request = [](const char16_t* name, const char16_t* data) {
                HostRequestRecord record{};
                record.name = hostText(name);
                record.data = data ? hostText(data) : nullptr;
                return record;
            };
            const HostRequestRecord install = request(u"install", u"<DriverInfo><RequestInfo/></DriverInfo>");
            const HostRequestRecord check = request(u"checkForUpdate", u"product-7");
            const HostRequestRecord cancel = request(u"cancel", nullptr);
            const HostRequestRecord enabled = request(u"isProductUpdateEnabled", nullptr);
            auto timed = [&](const std::function<int32_t()>& call) {
                const auto start = Clock::now();
                const int32_t result = call();
                const long long took = msSince(start);
                long long seen = longest.load();
                while (took > seen && !longest.compare_exchange_weak(seen, took)) {
                }
                ++calls;
                unexpected += result != 0 && result != 1;
            };
            for (int round = 0; round < rounds; ++round) {
                timed([&] { return ssim_startWorkflowWithMode(&host, t); });
                timed([&] { return ssim_UserAction(&install); });
                timed([&] { return ssim_UserAction(&check); });
                timed([&] {
                    void* answer = nullptr;
                    const int32_t result = ssim_GetInformation(&enabled, &answer);
                    std::free(answer);
                    return result;
                });
                if (round % 3 == 0)
                    timed([&] { return ssim_UserAction(&cancel); });
                // Some runs report to their end before the workflow ends.
                if (round % 2 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                timed([] { return ssim_endWorkflow(); });
            }
        });
    }
    for (std::thread& thread : hosts)
        thread.join();
    ssim_endWorkflow();

    int endBanners = 0;
    const auto seen = countMessages(setting.logFolder, figures, endBanners);
    const auto starts = seen.find("************************* START Norvane Setup *************************");
    figures.written = calls;
    figures.longestWaitMs = longest;
    figures.summaryWrites = finalNotifications;
    figures.ended = unexpected == 0 && ApplicationContext::current() == nullptr &&
                    (starts == seen.end() ? 0 : starts->second) == endBanners;
    fs::remove(backend, ignored);
    return figures;
}

} // namespace
} // namespace wqim::stress

int main(int argc, char** argv) {
    using namespace wqim::stress;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--child")
        return runChild(std::vector<std::string>(args.begin() + 1, args.end()));

    Setting setting;
    std::vector<std::string> chosen;
    for (const std::string& arg : args) {
        if (arg == "--quick")
            setting.quick = true;
        else
            chosen.push_back(arg);
    }
    // On Linux the known folders point at a tree of this run; the children
    // inherit it. Under Wine they are the prefix's own.
    wqim::test::MachineFolders folders;
    setting.logFolder = folders.programFilesCommon() / "Norvane" / "Installers";
    wqim::test::TempFolder work;
    setting.work = work.path() / "control";
    std::error_code ignored;
    fs::create_directories(setting.logFolder, ignored);

    const std::vector<std::pair<std::string, Figures (*)(const Setting&)>> scenarios = {
        {"threads", threadsScenario}, {"processes", processesScenario}, {"rotation", rotationScenario},
        {"kill", killScenario},       {"squat", squatScenario},         {"summary", summaryScenario},
        {"exports", exportsScenario},
    };
    std::printf("%-10s %9s %6s %6s %6s %8s %9s %7s %9s %6s %4s %s\n", "scenario", "written", "lost", "torn", "dup",
                "dropped", "summaries", "failed", "cut reads", "wait", "logs", "seconds");
    bool clean = true;
    for (const auto& scenario : scenarios) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), scenario.first) == chosen.end())
            continue;
        const auto start = Clock::now();
        const Figures f = scenario.second(setting);
        const bool ok = f.lost == 0 && f.torn == 0 && f.duplicated == 0 && f.summaryFailed == 0 && f.cutReads == 0 &&
                        f.ended;
        clean = clean && ok;
        std::printf("%-10s %9lld %6lld %6lld %6lld %8lld %9lld %7lld %9lld %4lldms %4d %5.1f %s\n", scenario.first.c_str(),
                    f.written, f.lost, f.torn, f.duplicated, f.dropped, f.summaryWrites, f.summaryFailed, f.cutReads,
                    f.longestWaitMs, f.logFiles, msSince(start) / 1000.0, ok ? "ok" : (f.ended ? "FAILED" : "FAILED (no end)"));
        std::fflush(stdout);
    }
    ssim_endWorkflow();
    for (const auto& entry : fs::directory_iterator(setting.logFolder, ignored))
        fs::remove_all(entry.path(), ignored);
    return clean ? 0 : 1;
}
