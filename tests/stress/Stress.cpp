// Drives the library as hosts and backends do, all at once: threads and
// processes logging through the install-log sink, logs rotating under heavy
// logging, writers killed mid-stream, a lock squatted past its wait, and
// final events on several threads writing "Summary.htm", and host threads
// calling the exports at once against the reference backend, and writers
// killed while they hold the log's lock as it rotates. It counts what
// reached the logs and exits non-zero when a line was lost, torn or
// duplicated, a summary write failed, a workflow did not end, or a log grew
// past its bound.
//
//   stress [--quick] [scenario...]
//   scenarios: threads processes rotation kill squat summary exports killrotation
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LogText.h"
#include "MachineFolders.h"
#include "PrivateTmp.h"
#include "SharedMapping.h"
#include "host/ApplicationContext.h"
#include "host/BackendProgress.h"
#include "installlog/InstallLog.h"
#include "host/InstallLogSink.h"
#include "logfiles/LogFileLock.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProcessIds.h"
#include "util/HostText.h"
#include "wqim.h"
#include "wqpim.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace wqim::stress {
namespace {

// A file size for the table: blank for none.
std::string mebibytes(long long bytes) {
    if (bytes <= 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%.2fM", bytes / (1024.0 * 1024.0));
    return text;
}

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

// The context and its install log, as a host's first call makes them; with
// no backend the call itself is refused.
void openInstallLog() {
    HostRequestRecord action{};
    action.name = hostText(u"install");
    ssim_UserAction(&action);
}

// One workflow of this process: the context opens the install log, threads
// log lines as a backend's threads do, the workflow ends with its summary.
// Returns the longest single sink call in milliseconds.
// pad: a filler for the first tag column, so that fewer lines fill a log.
long long writeWorkflow(const std::string& tag, int threads, int lines, int spacingUs, int pad = 0) {
    const std::u16string filler(static_cast<std::size_t>(pad), u'x');
    openInstallLog();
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

// Where the fast writers of the killrotation scenario stand, in memory they
// share with the parent. A writer takes a turn as it goes into the library,
// and the lock serves its waiters in the order they came, so of the writers
// inside a call the one with the oldest turn most likely holds the lock.
struct WriterMarks {
    static constexpr int kSlots = 4096;  // writers of one run, each in a slot of its own
    struct Slot {
        std::atomic<uint32_t> turn;    // 0 between calls
        std::atomic<int32_t> records;  // begun; the last of them may be cut short
    };
    std::atomic<uint32_t> lastTurn;
    Slot slots[kSlots];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "atomics shared between processes must not hide a lock");

const char* const kMarksFile = "marks";

// Numbered records, as fast as the log takes them, until the process is killed.
int writeUntilKilled(const fs::path& control, int slot, int pad) {
    test::SharedMapping shared(control / kMarksFile, sizeof(WriterMarks));
    if (!shared.data() || slot < 0 || slot >= WriterMarks::kSlots)
        return 2;
    WriterMarks& marks = *static_cast<WriterMarks*>(shared.data());
    WriterMarks::Slot& mine = marks.slots[slot];
    const std::string tag = "f" + std::to_string(slot);
    const std::u16string filler(static_cast<std::size_t>(pad), u'x');
    // Opening the log takes its lock as well, and may rotate it.
    mine.turn = ++marks.lastTurn;
    openInstallLog();
    for (int32_t i = 0;; ++i) {
        mine.records = i + 1;
        mine.turn = ++marks.lastTurn;
        installLogSink(WQIM_LEVEL_INFO, hostText(u"Stress"), hostText(u"Fast"), hostText(u""), hostText(filler),
                       hostText(u"%hs n%d"), tag.c_str(), i);
        mine.turn = 0;
    }
}

// A writer's environment, as processes of one log have theirs: a runtime
// folder of its own or none, a temp folder of its own, a /tmp of its own (a
// service's, where root can make one: the log's and the control folders
// are seen through it). "same" keeps the parent's.
void takeEnvironment(const std::string& environment, const fs::path& control) {
#ifndef _WIN32
    const fs::path own = control / ("env-" + std::to_string(platform::currentProcessId()));
    if (environment == "runtime") {
        fs::create_directories(own);
        fs::permissions(own, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    } else if (environment == "noruntime") {
        unsetenv("XDG_RUNTIME_DIR");
    } else if (environment == "tempdir") {
        fs::create_directories(own);
        setenv("TMPDIR", own.c_str(), 1);
    } else if (environment == "privatetmp") {
        const char* common = std::getenv("WQIM_PROGRAM_FILES_COMMON");
        if (common)
            test::takePrivateTmpKeeping({fs::u8path(common).parent_path(), control.parent_path()});
    }
#else
    static_cast<void>(environment);
    static_cast<void>(control);
#endif
}

// Child roles, started by the scenarios below with the same program.
int runChild(const std::vector<std::string>& args) {
    const std::string& role = args[0];
    const fs::path control = fs::u8path(args[1]);
    if (role == "writer") {  // writer control tag threads lines spacingUs pad environment
        takeEnvironment(args.size() > 7 ? args[7] : "same", control);
        touch(control / ("ready-" + args[2]));
        if (!waitForFile(control / "go"))
            return 2;
        const long long longest =
            writeWorkflow(args[2], std::stoi(args[3]), std::stoi(args[4]), std::stoi(args[5]), std::stoi(args[6]));
        touch(control / ("longest-" + args[2]), std::to_string(longest));
        return 0;
    }
    if (role == "runaway") {  // runaway control tag: writes until killed
        openInstallLog();
        touch(control / ("running-" + args[2]));
        for (int i = 0;; ++i)
            installLogSink(WQIM_LEVEL_INFO, hostText(u"Stress"), hostText(u"Runaway"), hostText(u""), hostText(u""), hostText(u"%hs l%d"),
                           args[2].c_str(), i);
    }
    if (role == "fast")  // fast control slot pad
        return writeUntilKilled(control, std::stoi(args[2]), std::stoi(args[3]));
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
    long long dropped = 0;     // told by the writers as dropped while the lock was held elsewhere
    long long summaryWrites = 0;
    long long summaryFailed = 0;
    long long cutReads = 0;
    long long longestWaitMs = 0;
    int logFiles = 0;   // the live log and its rotated copies
    long long largestLogBytes = 0;     // of the live log and its copies
    long long longestRecordBytes = 0;  // a whole record's line with its line end
    long long logBound = 0;            // what no log may pass; 0: none is held to one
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
        std::error_code unknown;
        const auto size = fs::file_size(entry.path(), unknown);
        if (!unknown)
            figures.largestLogBytes = std::max(figures.largestLogBytes, static_cast<long long>(size));
        const test::LogText log = test::readLogText(entry.path());
        if (log.cutAtEnd)
            ++figures.torn;
        for (const std::string& line : log.lines) {
            const std::string message = test::recordMessage(line);
            if (!message.empty()) {
                // UTF-16 takes at most two bytes for each byte of UTF-8.
                figures.longestRecordBytes =
                    std::max(figures.longestRecordBytes, 2 * static_cast<long long>(line.size() + 2));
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

// Writer processes of one workflow each, and what each of them logs.
struct Writers {
    int processes = 1;
    int threads = 1;    // of each process
    int lines = 0;      // of each thread
    int spacingUs = 0;  // the pause after each line
    int pad = 0;        // the filler of the first tag column, so that fewer lines fill a log
    std::vector<std::string> environments = {"same"};  // of the processes in turn
};

// Writer processes starting together on a folder without a log; meanwhile
// runs once they are off. seen receives every record message of the logs.
Figures runWriters(const Setting& setting, const Writers& writers, const std::function<void()>& meanwhile,
                   std::map<std::string, int>& seen) {
    Figures figures;
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int p = 0; p < writers.processes; ++p)
        children.push_back(startChild({"writer", setting.work.u8string(), "p" + std::to_string(p),
                                       std::to_string(writers.threads), std::to_string(writers.lines),
                                       std::to_string(writers.spacingUs), std::to_string(writers.pad),
                                       writers.environments[p % writers.environments.size()]}));
    for (int p = 0; p < writers.processes; ++p)
        waitForFile(setting.work / ("ready-p" + std::to_string(p)));
    touch(setting.work / "go");
    if (meanwhile)
        meanwhile();
    for (auto& child : children) {
        if (child->wait() != 0)
            figures.ended = false;
    }
    int endBanners = 0;
    seen = countMessages(setting.logFolder, figures, endBanners);
    for (int p = 0; p < writers.processes; ++p) {
        expectLines(seen, "p" + std::to_string(p), writers.threads, writers.lines, figures);
        figures.longestWaitMs =
            std::max(figures.longestWaitMs, readNumber(setting.work / ("longest-p" + std::to_string(p))));
    }
    figures.ended = figures.ended && endBanners == writers.processes;
    return figures;
}

Figures runWriters(const Setting& setting, const Writers& writers, const std::function<void()>& meanwhile = nullptr) {
    std::map<std::string, int> seen;
    return runWriters(setting, writers, meanwhile, seen);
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
    Figures figures = runWriters(setting, Writers{4, setting.quick ? 2 : 4, setting.quick ? 250 : 2500});
    // A process that took a half-made log for one in the wrong form sets it aside.
    for (const auto& entry : fs::directory_iterator(setting.logFolder))
        figures.lost += entry.path().filename() != "Install.log" && entry.path().filename() != "Install.log.lock";
    return figures;
}

// More than the size limit in each: the live log rotates while other
// processes write. The keep-logs switch keeps every copy for counting.
Figures rotationScenario(const Setting& setting) {
    freshFolders(setting);
    touch(setting.logFolder / "vrt.trace", "keeplogs");
    // Lines of about 2.2 KB; each process alone writes more than the 10 MiB
    // limit, so the live log rotates several times.
    if (setting.quick)
        return runWriters(setting, Writers{2, 2, 2500, 0, 1000});
    return runWriters(setting, Writers{4, 2, 6000, 0, 1000});
}

// Writers killed mid-stream beside steady ones: no line of anyone is torn,
// and no line of a steady writer is lost. The runaways fill the log past its
// limit; the keep-logs switch keeps every copy for counting.
Figures killScenario(const Setting& setting) {
    freshFolders(setting);
    touch(setting.logFolder / "vrt.trace", "keeplogs");
    const int kills = setting.quick ? 4 : 12;
    return runWriters(setting, Writers{3, 1, setting.quick ? 1500 : 6000, 100}, [&] {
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
// what they log meanwhile is held and written once the lock is had, so no
// line is missing, and each workflow still ends with its summary.
Figures squatScenario(const Setting& setting) {
    freshFolders(setting);
    const int lines = setting.quick ? 1500 : 3000;
    std::map<std::string, int> seen;
    Figures figures = runWriters(
        setting, Writers{2, 2, lines, 1000},
        [&setting] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            mira::LogFileLock lock;
            lock.create(test::u16(setting.logFolder / "Install.log"));
            if (lock.wait()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2600));
                lock.release();
            }
        },
        seen);
    // What the writers' targets say they dropped (all of it also lost).
    const std::string told = " dropped while the log's lock was held elsewhere";
    for (const auto& entry : seen) {
        const std::string& message = entry.first;
        if (message.size() > told.size() && message.compare(message.size() - told.size(), told.size(), told) == 0)
            figures.dropped += std::atoll(message.c_str()) * entry.second;
    }
    return figures;
}

// Final events on several threads at once, a reader watching the file.
Figures summaryScenario(const Setting& setting) {
    freshFolders(setting);
    Figures figures;
    openInstallLog();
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

// ---------------------------------------------------------------- kills in rotation

// The fast writers of one killrotation run, started, killed and replaced,
// each in a slot of the marks of its own.
class FastWriters {
public:
    FastWriters(const Setting& setting, WriterMarks& marks, int pad) : setting_(setting), marks_(marks), pad_(pad) {}

    void start() {
        if (started_ == WriterMarks::kSlots)
            return;
        const int slot = started_++;
        running_.push_back(
            {slot, startChild({"fast", setting_.work.u8string(), std::to_string(slot), std::to_string(pad_)})});
    }

    // The one inside a call with the oldest turn: most likely the one that
    // holds the lock. Any one when none is inside a call.
    void killOne(std::mt19937& random) {
        if (running_.empty())
            return;
        std::size_t victim = std::uniform_int_distribution<std::size_t>(0, running_.size() - 1)(random);
        uint32_t oldest = 0;
        for (std::size_t i = 0; i < running_.size(); ++i) {
            const uint32_t turn = marks_.slots[running_[i].slot].turn;
            if (turn != 0 && (oldest == 0 || turn < oldest)) {
                oldest = turn;
                victim = i;
            }
        }
        running_[victim].process->kill();
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(victim));
    }

    void killAll() {
        for (Running& writer : running_)
            writer.process->kill();
        running_.clear();
    }

    int started() const { return started_; }

private:
    struct Running {
        int slot;
        std::unique_ptr<test::ChildProcess> process;
    };
    const Setting& setting_;
    WriterMarks& marks_;
    const int pad_;
    std::vector<Running> running_;
    int started_ = 0;
};

// The live log, its copies and whatever else the folder holds: a rotation
// shows as one entry more.
std::size_t folderEntries(const fs::path& folder) {
    std::error_code failed;
    std::size_t count = 0;
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed))
        ++count;
    return count;
}

// The writers killed one at a time.
struct Kills {
    int atRandom = 0;
    int afterCopy = 0;  // soon after a rotation's copy appeared
};

// Kills at random moments, and a few milliseconds after a rotation's copy
// appears, each followed by a new writer, until the slow writer's workflow
// has ended; then the others are killed too.
Kills killWhileSlowWriterRuns(const Setting& setting, FastWriters& writers, int meanGapMs) {
    Kills kills;
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> gapMs(0, 2 * meanGapMs);
    // A copy of 10 MiB or more takes milliseconds: this soon after it
    // appears a kill lands in it, between it and the emptying of the live
    // log, or just after.
    std::uniform_int_distribution<int> afterCopyMs(0, 20);
    const fs::path slowWriterDone = setting.work / "longest-p0";
    std::size_t entries = folderEntries(setting.logFolder);
    for (;;) {
        auto due = Clock::now() + std::chrono::milliseconds(gapMs(random));
        bool copied = false;
        while (Clock::now() < due && !fs::exists(slowWriterDone)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::size_t now = folderEntries(setting.logFolder);
            if (now > entries && !copied) {
                copied = true;
                due = std::min(due, Clock::now() + std::chrono::milliseconds(afterCopyMs(random)));
            }
            entries = now;
        }
        if (fs::exists(slowWriterDone))
            break;
        writers.killOne(random);
        writers.start();
        ++(copied ? kills.afterCopy : kills.atRandom);
    }
    writers.killAll();
    return kills;
}

// There is always a next writer after the last kill, and it is the next
// owner of the lock that mends what a kill cut short: this process logs a
// record then. Its workflow stays open until the logs are counted.
void writeAfterLastKill(int pad) {
    const std::u16string filler(static_cast<std::size_t>(pad), u'x');
    openInstallLog();
    installLogSink(WQIM_LEVEL_INFO, hostText(u"Stress"), hostText(u"Writer"), hostText(u""), hostText(filler),
                   hostText(u"%hs t%d l%d"), "after", 0, 0);
}

// Each record a fast writer's call returned from must be there, once: only
// the one it was killed in may be missing.
void expectRecordsBeforeKill(const std::map<std::string, int>& seen, const WriterMarks& marks, int writers,
                             Figures& figures) {
    for (int slot = 0; slot < writers; ++slot) {
        const std::string prefix = "f" + std::to_string(slot) + " n";
        const int32_t records = marks.slots[slot].records;
        for (int32_t i = 0; i < records; ++i) {
            const auto found = seen.find(prefix + std::to_string(i));
            if (found == seen.end())
                figures.lost += i + 1 < records ? 1 : 0;
            else
                figures.duplicated += found->second - 1;
        }
        figures.written += records;
    }
}

// Writers of one log whose environments differ, as root's beside a
// service's or a cron job's do: with and without a runtime folder, with a
// temp folder of their own, with a /tmp of their own. Meanwhile the log's
// lock file is deleted now and then, as a cleaner might, and after each
// deletion another writer starts (16 in all), which makes the file anew.
// They rotate the log many times between them and must still lose
// nothing, tear nothing and write nothing twice.
Figures environmentsScenario(const Setting& setting) {
    freshFolders(setting);
    touch(setting.logFolder / "vrt.trace", "keeplogs");
    Writers writers{4, 2, setting.quick ? 2500 : 12000, 0, 1000};
    std::vector<std::string> environments = {"same"};
#ifndef _WIN32
    environments = {"runtime", "noruntime", "tempdir", "privatetmp"};
#endif
    writers.environments = environments;
    const int lateLines = setting.quick ? 300 : 1000;
    const fs::path lockFile = setting.logFolder / "Install.log.lock";
    std::vector<std::unique_ptr<test::ChildProcess>> late;
    bool lateEnded = true;
    std::map<std::string, int> seen;
    Figures figures = runWriters(setting, writers, [&] {
        const auto done = [&] {
            for (int p = 0; p < writers.processes; ++p) {
                if (!fs::exists(setting.work / ("longest-p" + std::to_string(p))))
                    return false;
            }
            return true;
        };
        std::mt19937 random{std::random_device{}()};
        std::uniform_int_distribution<int> gapMs(20, 200);
        // A writer that failed writes no figure.
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        const std::size_t lateWriters = setting.quick ? 6 : 16;
        while (!done() && late.size() < lateWriters && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
            std::error_code ignored;
            fs::remove(lockFile, ignored);
            const std::string tag = "s" + std::to_string(late.size());
            late.push_back(startChild({"writer", setting.work.u8string(), tag, "1", std::to_string(lateLines), "0",
                                       "1000", environments[late.size() % environments.size()]}));
        }
        for (auto& writer : late)
            lateEnded = writer->wait() == 0 && lateEnded;
    }, seen);
    // Every workflow ends with its banner, the late writers' too.
    const int workflows = writers.processes + static_cast<int>(late.size());
    figures.ended = lateEnded && seen["*************************  END Norvane Setup  *************************"] == workflows;
    for (std::size_t k = 0; k < late.size(); ++k)
        expectLines(seen, "s" + std::to_string(k), 1, lateLines, figures);
    return figures;
}

// Writers killed while they hold the log's lock, rotations among the kills:
// 20 processes log long numbered records as fast as they can beside a slow
// writer that is never killed. At random moments, and soon after a rotation's
// copy appears, the one most likely holding the lock is killed and another
// takes its place; after the last kill this process logs a record. The
// keep-logs switch keeps every copy for counting. No record may be lost but
// the one a writer was killed in, none torn, none found twice, in one file
// or two, and no file may pass the size limit by more than one record for
// each writer.
Figures killRotationScenario(const Setting& setting) {
    freshFolders(setting);
    touch(setting.logFolder / "vrt.trace", "keeplogs");
    test::SharedMapping shared(setting.work / kMarksFile, sizeof(WriterMarks));
    if (!shared.data()) {
        std::fprintf(stderr, "killrotation: the writers' marks cannot be shared\n");
        Figures none;
        none.ended = false;
        return none;
    }
    WriterMarks& marks = *new (shared.data()) WriterMarks{};
    constexpr int kFastWriters = 20;
    constexpr int kPad = 1000;                       // records of about 2.2 KB
    constexpr long long kSizeLimit = 10 * 1024 * 1024;  // at INFO
    FastWriters fast(setting, marks, kPad);
    const Writers slow{1, 1, setting.quick ? 350 : 2000, 4000, kPad};
    std::map<std::string, int> seen;
    Kills kills;
    Figures figures = runWriters(setting, slow, [&] {
        for (int i = 0; i < kFastWriters; ++i)
            fast.start();
        kills = killWhileSlowWriterRuns(setting, fast, setting.quick ? 40 : 60);
        writeAfterLastKill(kPad);
    }, seen);
    ssim_endWorkflow();  // counted already: its end banner is not the slow writer's
    expectLines(seen, "after", 1, 1, figures);
    expectRecordsBeforeKill(seen, marks, fast.started(), figures);
    figures.logBound = kSizeLimit + (kFastWriters + slow.processes) * figures.longestRecordBytes;
    std::fprintf(stderr, "killrotation: %d writers killed at random moments, %d soon after a copy appeared, %d at the end\n",
                 kills.atRandom, kills.afterCopy, fast.started() - kills.atRandom - kills.afterCopy);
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
        {"exports", exportsScenario}, {"killrotation", killRotationScenario},
        {"environments", environmentsScenario},
    };
    std::printf("%-12s %9s %6s %6s %6s %8s %9s %7s %9s %6s %4s %8s %8s %s\n", "scenario", "written", "lost", "torn",
                "dup", "dropped", "summaries", "failed", "cut reads", "wait", "logs", "largest", "bound", "seconds");
    std::fflush(stdout);  // before what a scenario tells on standard error
    bool clean = true;
    for (const auto& scenario : scenarios) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), scenario.first) == chosen.end())
            continue;
        const auto start = Clock::now();
        const Figures f = scenario.second(setting);
        const bool ok = f.lost == 0 && f.torn == 0 && f.duplicated == 0 && f.summaryFailed == 0 && f.cutReads == 0 &&
                        f.ended && (f.logBound == 0 || f.largestLogBytes <= f.logBound);
        clean = clean && ok;
        std::printf("%-12s %9lld %6lld %6lld %6lld %8lld %9lld %7lld %9lld %4lldms %4d %8s %8s %7.1f %s\n",
                    scenario.first.c_str(), f.written, f.lost, f.torn, f.duplicated, f.dropped, f.summaryWrites,
                    f.summaryFailed, f.cutReads, f.longestWaitMs, f.logFiles, mebibytes(f.largestLogBytes).c_str(),
                    mebibytes(f.logBound).c_str(), msSince(start) / 1000.0,
                    ok ? "ok" : (f.ended ? "FAILED" : "FAILED (no end)"));
        std::fflush(stdout);
    }
    ssim_endWorkflow();
    for (const auto& entry : fs::directory_iterator(setting.logFolder, ignored))
        fs::remove_all(entry.path(), ignored);
    return clean ? 0 : 1;
}
