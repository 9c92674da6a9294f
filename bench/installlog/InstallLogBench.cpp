// One record's way from a host into Install.log: the host starts a workflow
// and logs through the install-log sink, with one thread, four and eight
// threads and four processes, side by side with spdlog's file sink flushing
// after every message (natively only), with the floor (the lock and one
// append of the record's bytes, issued directly), natively with one bare
// append of the same bytes, and under Wine with the calls a record makes
// (one wait of the named mutex for both sinks, one append and the two
// debugger outputs). Rows run in turns, so that no row gets the quiet or the
// busy moments of the machine alone; the bench has a runtime folder of its
// own, so that its locks are its own. It prints the table of targets.
//
// Time per record is the wall time of a turn over its records (the median
// of the turns); the latency columns are single calls of every turn. Every
// file is read back after its turn: each record must be in it exactly once
// and whole (for Install.log: in it or in the copies its size rotation made
// on the way, each 10 MiB). The table is also written as JSON beside the bench's bin folder.
//
//   install_log_bench [--records N] [--turns N] [--only "SHAPE KIND"]
//   (--only "1 thread wqim" runs that row alone, for a profiler)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Bench.h"
#include "host/LogCallbackSlot.h"
#include "logging/LogRecord.h"
#include "platform/DynamicLibrary.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessIds.h"
#include "platform/Unicode.h"
#include "wqim.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "platform/LogLock.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn, so the children see
// the folder variables that BenchFolders has set.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
const char kPlatform[] = "windows";
const char kPlatformTitle[] = "Windows, under Wine";
#else
const char kPlatform[] = "linux";
const char kPlatformTitle[] = "Linux";
#endif

// Characters, not bytes: as UTF-16 the message alone takes 240 bytes.
constexpr std::size_t kMessageLength = 120;
// The fixed width keeps records equally long and lets the number be rewritten in place. Numbers up
// to 99999999 fit.
constexpr std::size_t kSeqDigits = 8;
// Has to stay a single digit, because seqOffset counts one character for the writer. The names in
// shapeName and the codes in rowCode spell out the 4 as fixed text and would have to change with
// it.
constexpr int kWriters = 4;

// A steady clock does not jump when the system time is set. Readings of several writers are
// compared with each other in parentMain, also when the writers are processes.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- records

// "record <row>-<writer>-<seq> " and a filler: kMessageLength characters,
// unique per record, so that reading the file back can tell each one.
std::string messageText(const std::string& row, int writer, uint32_t seq) {
    // Row "t4.0", writer 2 and number 17 give "record t4.0-2-00000017 of a host that ...", cut at
    // 120 characters. The number then begins at offset 14: 7 for "record ", 4 for the row, 3 for
    // "-2-".
    char head[64];
    std::snprintf(head, sizeof head, "record %s-%d-%0*u ", row.c_str(), writer, static_cast<int>(kSeqDigits), seq);
    std::string text = head;
    const std::string filler = "of a host that reports what it does, one line of the usual length in a log ";
    while (text.size() < kMessageLength)
        text += filler;
    text.resize(kMessageLength);
    return text;
}

// Where the sequence number stands in a message.
std::size_t seqOffset(const std::string& row) { return std::strlen("record ") + row.size() + 3; }

// A message of one writer whose number is rewritten in place for each record,
// outside the timed call.
template <typename Char> class Message {
public:
    // The text is built once with number 0. It is plain ASCII, so copying it character by
    // character is also right for UTF-16.
    Message(const std::string& row, int writer) : offset_(seqOffset(row)) {
        const std::string text = messageText(row, writer, 0);
        text_.assign(text.begin(), text.end());
    }
    const Char* set(uint32_t seq) {
        // Fills the digits from the right: 123 writes 3, 2, 1 and then five zeros, which clears
        // whatever the previous number left behind.
        for (std::size_t i = kSeqDigits; i-- > 0; seq /= 10)
            text_[offset_ + i] = static_cast<Char>('0' + seq % 10);
        // The pointer goes into this object's own buffer; the next set() overwrites the text, and
        // copying or moving the object does not carry the pointer along.
        return text_.c_str();
    }
    std::size_t size() const { return text_.size(); }

private:
    std::size_t offset_;
    std::basic_string<Char> text_;
};

// ---------------------------------------------------------------- folders

fs::path executablePath() {
#ifdef _WIN32
    // Large enough for the longest extended-length path.
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return fs::path(std::wstring(buffer, length));
#else
    // The link names the running binary whatever argv[0] or the current directory say. Both
    // spawnChild and the place of the JSON file depend on it.
    return fs::read_symlink("/proc/self/exe");
#endif
}

fs::path knownFolder(int id) {
    std::u16string path;
    wqim::platform::queryKnownFolder(id, path);
    return fs::path(path);
}

// The file the library itself writes and the one that is read back. Natively it resolves into the
// scratch tree only after BenchFolders has set the variables, so it must not be asked for earlier.
fs::path installLogPath() {
    return knownFolder(wqim::platform::kProgramFilesCommon) / "Norvane" / "Installers" / "Install.log";
}

fs::path backendPath() {
    return knownFolder(wqim::platform::kProgramFilesCommon) / "Norvane" / "Norvane Desktop Common" / "WQBox" /
           fs::path(std::u16string(wqim::platform::backendLibraryFileName()));
}

// Natively the known folders point into a scratch tree of the parent, which
// its children inherit; under Wine they are the prefix's own. The reference
// backend is installed for the workflow, and everything is removed again.
class BenchFolders {
public:
    BenchFolders() {
#ifndef _WIN32
        for (const char* variable : {"WQIM_COMMON_APPDATA", "WQIM_PROGRAM_FILES", "WQIM_PROGRAM_FILES_COMMON"}) {
            fs::create_directories(root() / variable);
            setenv(variable, (root() / variable).c_str(), 1);
        }
        unsetenv("WQIM_DEBUG_OUTPUT");  // debugger output dropped, as on a user's machine
        fs::create_directories(root() / "runtime");
        fs::permissions(root() / "runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root() / "runtime").c_str(), 1);
        const fs::path built = WQIM_REFERENCE_BACKEND;
#else
        const fs::path built = std::string("Z:") + WQIM_REFERENCE_BACKEND;  // Wine's drive for "/"
#endif
        fs::create_directories(backendPath().parent_path());
        fs::copy_file(built, backendPath(), fs::copy_options::overwrite_existing);
        fs::create_directories(installLogPath().parent_path());
        // The copies stay, so that every record can be counted; removing old
        // ones is no part of a record's cost.
        std::ofstream(keepLogsSwitch(), std::ios::binary) << "keeplogs";
    }
    ~BenchFolders() {
        std::error_code ignored;
        fs::remove(backendPath(), ignored);
        fs::remove(installLogPath(), ignored);
        fs::remove(keepLogsSwitch(), ignored);
    }
    const fs::path& root() const { return scratch_.path(); }

private:
    // Sits beside Install.log, so the log's folder has to be created before the switch is written.
    // Its name does not begin with "Install ", so rowFiles does not take it for a rotated copy.
    static fs::path keepLogsSwitch() { return installLogPath().parent_path() / "vrt.trace"; }

    // Destroyed after the destructor's body has run, so the paths used there still lead into an
    // existing tree.
    wqim::bench::ScratchFolder scratch_;
};

// ---------------------------------------------------------------- writers

// kCalls (Windows): the calls a record makes, one wait of the named mutex
// for both sinks, one append and the two debugger outputs. kAppend
// (natively): one bare append of the record's bytes, without a lock.
enum class Kind { kWqim, kSpdlog, kFloor, kCalls, kAppend };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::kWqim: return "wqim";
    case Kind::kSpdlog: return "spdlog";
    case Kind::kCalls: return "calls";
    case Kind::kAppend: return "append";
    default: return "floor";
    }
}

// The workflow is started with a progress callback, but progress is not measured here, so the
// notifications are dropped.
int WQIM_CDECL ignoreProgress(const HostProgressNotification*) { return 0; }

// One workflow of this process; the host's records go through the sink the
// library hands the backend.
class Workflow {
public:
    // The sink is read from the slot only after the start, since starting the workflow is what
    // puts it there. A zero result alone is not enough: started() also wants a sink.
    Workflow() {
        HostCallbackRecord host{&ignoreProgress};
        started_ = ssim_startWorkflow(&host) == 0;
        sink_ = wqim::logCallbackSlot().get();
    }
    ~Workflow() { ssim_endWorkflow(); }
    bool started() const { return started_ && sink_; }
    // Fetched once in the constructor, so looking it up is not part of any timed call.
    HostLogCallback sink() const { return sink_; }

private:
    bool started_ = false;
    HostLogCallback sink_ = nullptr;
};

// Only the pointer type changes. The text must already be zero-terminated UTF-16.
const wqim_char_t* w(const char16_t* text) { return reinterpret_cast<const wqim_char_t*>(text); }

// The bytes of one of the library's records as it lays them out: the floor
// writes the same bytes.
std::string recordBytes(const std::u16string& message) {
    const std::u16string pid = wqim::unicode::utf8ToUtf16(std::to_string(wqim::platform::currentProcessId()));
    const mira::LogRecord record(mira::kLevelInfo, {pid.c_str(), u"WQSetup", u"WQPIM", u"Bench"},
                                 mira::RecordText<char16_t>{u"", u"WQPIM", message.c_str(), nullptr});
    const std::u16string& line = record.lineWithEnd();
    std::string bytes;
    for (const char16_t c : line) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The floor: the lock of the platform and one append of a record's bytes;
// with the debugger calls, the two debugger outputs inside the same wait;
// as a bare append, the append alone.
class Floor {
public:
    enum Calls { kLockAndAppend, kWithDebuggerCalls, kAppendOnly };
    Floor(const fs::path& file, const std::string& row, int writer, Calls calls)
        : message_(messageText(row, writer, 0)), bytes_(recordBytes(wqim::unicode::utf8ToUtf16(message_))),
          offset_(bytes_.size() - 4 - 2 * (kMessageLength - seqOffset(row))), calls_(calls) {
#ifdef _WIN32
        for (std::size_t i = 0; i + 4 < bytes_.size(); i += 2)
            line_.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes_[i]) |
                                                 static_cast<unsigned char>(bytes_[i + 1]) << 8));
        mutex_ = CreateMutexW(nullptr, FALSE, L"install_log_bench_floor.log");
        file_ = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        lock_ = wqim::platform::openLogLock(wqim::unicode::utf8ToUtf16(file.string()));
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
#endif
    }
    ~Floor() {
#ifdef _WIN32
        CloseHandle(file_);
        CloseHandle(mutex_);
#else
        ::close(fd_);
#endif
    }
    bool usable() const {
#ifdef _WIN32
        return mutex_ && file_ != INVALID_HANDLE_VALUE;
#else
        return lock_ && fd_ >= 0;
#endif
    }
    void prepare(uint32_t seq) {
        for (std::size_t i = kSeqDigits; i-- > 0; seq /= 10)
            bytes_[offset_ + 2 * i] = static_cast<char>('0' + seq % 10);
    }
    void write() {
#ifdef _WIN32
        WaitForSingleObject(mutex_, 2000);
        LARGE_INTEGER zero{};
        SetFilePointerEx(file_, zero, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file_, bytes_.data(), static_cast<DWORD>(bytes_.size()), &written, nullptr);
        if (calls_ == kWithDebuggerCalls) {
            OutputDebugStringW(line_.c_str());
            OutputDebugStringW(L"\n");
        }
        ReleaseMutex(mutex_);
#else
        if (calls_ != kAppendOnly)
            wqim::platform::waitLogLock(lock_, 2000);
        if (::write(fd_, bytes_.data(), bytes_.size()) < 0)
            std::perror("floor write");
        if (calls_ != kAppendOnly)
            wqim::platform::releaseLogLock(lock_);
#endif
    }

private:
    std::string message_;
    std::string bytes_;
    std::size_t offset_;
    Calls calls_;
#ifdef _WIN32
    std::wstring line_;  // what the debugger target passes on, without the line end
    HANDLE mutex_ = nullptr;
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    wqim::platform::LogLockHandle lock_ = nullptr;
    int fd_ = -1;
#endif
};

// The files a row of a kind writes into.
fs::path rowFile(Kind kind, const fs::path& root) {
    switch (kind) {
    case Kind::kWqim: return installLogPath();
    case Kind::kSpdlog: return root / "spdlog.log";
    case Kind::kCalls: return root / "calls.log";
    case Kind::kAppend: return root / "append.log";
    default: return root / "floor.log";
    }
}

// Start and end are nowNs() readings. A writer that could not open its file returns this empty, so
// the number of latencies tells whether it ran.
struct WriterTimes {
    int64_t startNs = 0;
    int64_t endNs = 0;
    std::vector<uint32_t> latencyNs;
};

// The records of one writer, each call timed; the message is set before the clock starts.
template <typename Record> WriterTimes timeRecords(uint32_t records, Record record) {
    WriterTimes times;
    // Sized before the start is taken, so no allocation falls between the timed calls.
    times.latencyNs.resize(records);
    // The span from start to end also holds the preparation and the clock readings, whereas a
    // latency covers run() alone. Time per record is therefore somewhat more than the mean
    // latency, even with one writer.
    times.startNs = nowNs();
    for (uint32_t seq = 0; seq < records; ++seq) {
        record.prepare(seq);
        const int64_t before = nowNs();
        record.run();
        const int64_t after = nowNs();
        // 32 bits hold about 4.29 seconds in nanoseconds; a longer call is stored as that maximum
        // and does not wrap round to a small value.
        times.latencyNs[seq] = static_cast<uint32_t>(std::min<int64_t>(after - before, UINT32_MAX));
    }
    times.endNs = nowNs();
    return times;
}

// The text pointer leads into the message member, so it is set in prepare(), after the record has
// reached its final place as timeRecords' parameter.
struct WqimRecord {
    HostLogCallback sink;
    Message<char16_t> message;
    const char16_t* text = nullptr;
    void prepare(uint32_t seq) { text = message.set(seq); }
    // The message travels as an argument to "%s", so the sink's formatting is part of the measured
    // call.
    void run() { sink(WQIM_LEVEL_INFO, w(u"WQPIM"), w(u"Bench"), w(u""), w(u""), w(u"%s"), w(text)); }
};

// Holds a pointer because timeRecords takes its record by value, and a copied Floor would close
// the same handles twice.
struct FloorRecord {
    Floor* floor;
    void prepare(uint32_t seq) { floor->prepare(seq); }
    void run() { floor->write(); }
};

#ifndef _WIN32
// The logger is borrowed from RowSetup, which keeps it alive for the whole turn.
struct SpdlogRecord {
    spdlog::logger* logger;
    Message<char> message;
    const char* text = nullptr;
    void prepare(uint32_t seq) { text = message.set(seq); }
    void run() { logger->info("{}", std::string_view(text, kMessageLength)); }
};

// The _mt sink carries its own mutex, so four threads can share one logger; in the process shape
// each child opens the file for itself. Flushing on info means after each record here. The default
// pattern puts the message last on the line, as checkFiles expects.
std::shared_ptr<spdlog::logger> spdlogLogger(const fs::path& file) {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string());
    auto logger = std::make_shared<spdlog::logger>("bench", sink);
    logger->flush_on(spdlog::level::info);
    return logger;
}
#endif

// What one process needs for the writers of a kind; false when it cannot be had.
class RowSetup {
public:
    RowSetup(Kind kind, const fs::path& root, const std::string& row) : kind_(kind) {
        switch (kind) {
        case Kind::kWqim: workflow_ = std::make_unique<Workflow>(); break;
#ifndef _WIN32
        case Kind::kSpdlog: spdlog_ = spdlogLogger(rowFile(kind, root)); break;
#endif
        default: break;
        }
        root_ = root;
        row_ = row;
    }
    bool usable() const {
        switch (kind_) {
        case Kind::kWqim: return workflow_ && workflow_->started();
#ifndef _WIN32
        case Kind::kSpdlog: return spdlog_ != nullptr;
#endif
        default: return true;
        }
    }
    WriterTimes run(int writer, uint32_t records) {
        switch (kind_) {
        case Kind::kWqim:
            return timeRecords(records, WqimRecord{workflow_->sink(), Message<char16_t>(row_, writer)});
#ifndef _WIN32
        case Kind::kSpdlog:
            return timeRecords(records, SpdlogRecord{spdlog_.get(), Message<char>(row_, writer)});
#endif
        default: {
            const Floor::Calls calls = kind_ == Kind::kCalls    ? Floor::kWithDebuggerCalls
                                       : kind_ == Kind::kAppend ? Floor::kAppendOnly
                                                                : Floor::kLockAndAppend;
            Floor floor(rowFile(kind_, root_), row_, writer, calls);
            if (!floor.usable())
                return {};
            return timeRecords(records, FloorRecord{&floor});
        }
        }
    }

private:
    Kind kind_;
    fs::path root_;
    std::string row_;
    // Created for kWqim alone, so the other rows run without a workflow. It ends when the RowSetup
    // is destroyed.
    std::unique_ptr<Workflow> workflow_;
#ifndef _WIN32
    std::shared_ptr<spdlog::logger> spdlog_;
#endif
};

// ---------------------------------------------------------------- processes

struct Spawned {
#ifdef _WIN32
    // Null here, or -1 for the pid, stands for a child that did not start; waitChild then reports
    // failure.
    HANDLE process = nullptr;
#else
    pid_t pid = -1;
#endif
};

Spawned spawnChild(const std::vector<std::string>& arguments) {
    Spawned child;
#ifdef _WIN32
    // Each argument gets its own quotes, so a path with spaces stays one argument.
    std::wstring command = L"\"" + executablePath().wstring() + L"\"";
    for (const std::string& a : arguments)
        command += L" \"" + fs::path(a).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        child.process = info.hProcess;
    }
#else
    const std::string exe = executablePath().string();
    std::vector<std::string> all = {exe};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of "all", which must not change between here and the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        child.pid = pid;
#endif
    return child;
}

// True only for a child that started, ended by itself and returned 0. The codes 2 to 5 of
// childMain and an end by a signal count as failure.
bool waitChild(Spawned& child) {
#ifdef _WIN32
    if (!child.process)
        return false;
    WaitForSingleObject(child.process, INFINITE);
    // Starts as 1, so that an exit code that cannot be fetched reads as failure.
    DWORD code = 1;
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
    return code == 0;
#else
    int status = 0;
    return child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
#endif
}

// Layout: start, end and count with 8 bytes each, then 4 bytes per latency. 25000 records make 24
// + 100000 = 100024 bytes. The byte order is the machine's own, which is enough because the same
// binary reads the file.
void writeTimes(const fs::path& path, const WriterTimes& times) {
    std::ofstream out(path, std::ios::binary);
    const uint64_t count = times.latencyNs.size();
    out.write(reinterpret_cast<const char*>(&times.startNs), sizeof times.startNs);
    out.write(reinterpret_cast<const char*>(&times.endNs), sizeof times.endNs);
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(times.latencyNs.data()), static_cast<std::streamsize>(count * 4));
}

bool readTimes(const fs::path& path, WriterTimes& times) {
    std::ifstream in(path, std::ios::binary);
    uint64_t count = 0;
    in.read(reinterpret_cast<char*>(&times.startNs), sizeof times.startNs);
    in.read(reinterpret_cast<char*>(&times.endNs), sizeof times.endNs);
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    // The limit, 268435456, keeps a damaged count from asking for a huge allocation. A file that
    // ends inside the header fails here, one that ends inside the latencies at the last line.
    if (!in || count > (1u << 28))
        return false;
    times.latencyNs.resize(count);
    in.read(reinterpret_cast<char*>(times.latencyNs.data()), static_cast<std::streamsize>(count * 4));
    return static_cast<bool>(in);
}

// Looks for existence alone, not for finished contents. That is enough for "ready" and "go", whose
// text nobody reads; the files with times are read only after their writers have exited.
bool waitForFile(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!fs::exists(path)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A child: one writer of a row in a process of its own. It sets up, says it
// is ready, waits for the start and leaves its times in the sync folder.
int childMain(int argc, char** argv) {
    if (argc != 8)
        return 2;
    const std::string kind = argv[2];
    const std::string row = argv[3];
    const int writer = std::atoi(argv[4]);
    const auto records = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
    const fs::path root = argv[6];
    const fs::path sync = argv[7];
    Kind k = Kind::kFloor;
    for (const Kind each : {Kind::kWqim, Kind::kSpdlog, Kind::kCalls, Kind::kAppend})
        if (kind == kindName(each))
            k = each;
    WriterTimes times;
    {
        RowSetup setup(k, root, row);
        if (!setup.usable())
            return 3;
        std::ofstream(sync / ("ready-" + std::to_string(writer))) << "ready";
        if (!waitForFile(sync / "go", std::chrono::seconds(60)))
            return 4;
        times = setup.run(writer, records);
    }
    writeTimes(sync / ("times-" + std::to_string(writer)), times);
    return times.latencyNs.size() == records ? 0 : 5;
}

// ---------------------------------------------------------------- turns

enum class Shape { kOneThread, kFourThreads, kEightThreads, kFourProcesses };

const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::kOneThread: return "1 thread";
    case Shape::kFourThreads: return "4 threads";
    case Shape::kEightThreads: return "8 threads";
    default: return "4 processes";
    }
}

int writersOf(Shape shape) {
    switch (shape) {
    case Shape::kOneThread: return 1;
    case Shape::kEightThreads: return 2 * kWriters;
    default: return kWriters;
    }
}

// A row's code in its messages: shape and turn, so that no two turns share one.
std::string rowCode(Shape shape, int turn) {
    const char* codes[] = {"t1", "t4", "t8", "p4"};
    return std::string(codes[static_cast<int>(shape)]) + "." + std::to_string(turn);
}

// Runs one turn of a row; false when a writer could not run.
bool runTurn(Kind kind, Shape shape, const std::string& row, uint32_t perWriter, const fs::path& root,
             std::vector<WriterTimes>& writers) {
    const int count = writersOf(shape);
    // Sized before any thread starts. Each thread then writes its own element, and the vector must
    // not grow meanwhile.
    writers.assign(count, WriterTimes{});
    if (shape != Shape::kFourProcesses) {
        RowSetup setup(kind, root, row);
        if (!setup.usable())
            return false;
        // The threads report in and spin until "go", so that the cost of creating them stays out
        // of the turn and they begin nearly together.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            // The index is captured by value, because the loop goes on changing i while the
            // threads run.
            threads.emplace_back([&, i] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                writers[i] = setup.run(i, perWriter);
            });
        }
        while (ready.load() < count)
            std::this_thread::yield();
        go = true;
        for (std::thread& t : threads)
            t.join();
        return true;
    }
    // The kinds use the same row code in the same turn, so this path comes back. It is removed
    // below, since a "go" left from the previous kind would let the next children start before the
    // others are ready.
    const fs::path sync = root / ("sync-" + row);
    fs::create_directories(sync);
    std::vector<Spawned> children;
    for (int i = 0; i < count; ++i)
        children.push_back(spawnChild({"--child", kindName(kind), row, std::to_string(i), std::to_string(perWriter),
                                       root.string(), sync.string()}));
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        ok = waitForFile(sync / ("ready-" + std::to_string(i)), std::chrono::seconds(60));
    // Written even when a child did not get ready in time, so that the others run and exit and
    // need not wait out their own 60 seconds.
    std::ofstream(sync / "go") << "go";
    // Waits for each child, also after a failure: waitChild stands on the left of &&, so it is not
    // skipped when ok is already false.
    for (Spawned& child : children)
        ok = waitChild(child) && ok;
    for (int i = 0; i < count && ok; ++i)
        ok = readTimes(sync / ("times-" + std::to_string(i)), writers[i]);
    std::error_code ignored;
    fs::remove_all(sync, ignored);
    return ok;
}

// ---------------------------------------------------------------- reading back

std::string readBytes(const fs::path& path) {
    // A file that cannot be opened reads as empty, so its records turn up as missing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a file, as UTF-8; UTF-16LE files (with or without a mark) are
// converted first.
std::vector<std::string> fileLines(const fs::path& path, bool utf16) {
    std::string bytes = readBytes(path);
    std::string text;
    if (utf16) {
        std::u16string wide;
        // Skips the byte order mark FF FE when there is one.
        std::size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
        // A single byte left at the end is dropped, since half a code unit makes no character.
        for (std::size_t i = start; i + 1 < bytes.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        text = wqim::unicode::utf16ToUtf8(wide);
    } else {
        text = std::move(bytes);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Cuts at each line feed and takes off one carriage return before it, so the same loop serves
    // both kinds of line end.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
    }
    // A last line without a line end is kept, so a record cut off at the end of the file is still
    // looked at.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The counts once, missing and duplicated are of records and add up to the number expected; torn
// counts lines. A record damaged in its only line therefore shows up both as torn and as missing.
struct Check {
    uint64_t once = 0;
    uint64_t missing = 0;
    uint64_t duplicated = 0;
    uint64_t torn = 0;  // lines of the turn that are not one whole record
    bool intact() const { return missing == 0 && duplicated == 0 && torn == 0; }
};

// A row's file and, for Install.log, the copies its size rotation made
// ("Install <date> <time>.log").
std::vector<fs::path> rowFiles(const fs::path& file) {
    // The file itself is listed first whether it exists or not, so the count is never 0.
    std::vector<fs::path> files = {file};
    // The blank after the stem separates "Install <date> <time>.log" from other names. For
    // "floor.log" the prefix is "floor ", so a file of that name is not added a second time.
    const std::string stem = file.stem().string() + " ";
    std::error_code error;
    // With the error code a missing folder gives an empty loop and no exception.
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, stem.size(), stem) == 0 && entry.path().extension() == file.extension())
            files.push_back(entry.path());
    }
    return files;
}

// Every record of the turn in the files exactly once, each line one record
// whose message ends it.
Check checkFiles(const std::vector<fs::path>& files, bool utf16, const std::string& row, int writers,
                 uint32_t perWriter) {
    // One counter per record, at writer * perWriter + number: with 25000 records per writer,
    // number 17 of writer 2 is at 50017.
    std::vector<uint8_t> seen(static_cast<std::size_t>(writers) * perWriter, 0);
    Check check;
    // The hyphen ends the code, so that turn "t1.1" does not also match records of "t1.10".
    const std::string marker = "record " + row + "-";
    std::vector<std::string> lines;
    for (const fs::path& file : files) {
        std::vector<std::string> more = fileLines(file, utf16);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    for (const std::string& line : lines) {
        const std::size_t at = line.find(marker);
        // Lines without the marker belong to something else, such as the library's own records
        // about the workflow, and count neither way.
        if (at == std::string::npos)
            continue;
        const std::string message = line.substr(at);
        const int writer = std::atoi(message.c_str() + marker.size());
        const auto seq = static_cast<uint32_t>(std::strtoul(message.c_str() + seqOffset(row), nullptr, 10));
        // The expected text is rebuilt from the numbers just read and compared as a whole, so a
        // changed filler, a short message or anything following it on the line is noticed. The
        // range checks come first and keep the index into the counters valid.
        if (writer < 0 || writer >= writers || seq >= perWriter || message != messageText(row, writer, seq) ||
            line.find(marker, at + 1) != std::string::npos) {
            ++check.torn;
            continue;
        }
        uint8_t& count = seen[static_cast<std::size_t>(writer) * perWriter + seq];
        // Stops at 255, since one more would wrap to 0 and make a record written 256 times look
        // missing.
        if (count < 255)
            ++count;
    }
    for (const uint8_t count : seen) {
        if (count == 0)
            ++check.missing;
        else if (count == 1)
            ++check.once;
        else
            ++check.duplicated;
    }
    return check;
}

// ---------------------------------------------------------------- the table

struct Row {
    Kind kind;
    Shape shape;
    std::vector<double> perRecordUs;  // one per turn
    // Unordered while the turns run. parentMain sorts it once at the end, and quantileUs() and
    // maxUs() give right answers only after that.
    std::vector<uint32_t> latencyNs;  // every call of every turn
    Check check;
    // Turned off by the first turn that fails. The row then gets no more turns and is left out of
    // the comparisons and the JSON.
    bool ran = true;
    std::size_t files = 0;  // the row's file and its rotated copies, over all turns

    double perRecord() const {
        if (perRecordUs.empty())
            return 0;
        // Sorts a copy, so that perRecordUs stays in the order of the turns. Three turns give the
        // middle value; with an even number it is the upper of the two in the middle.
        std::vector<double> sorted = perRecordUs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double quantileUs(double q) const {
        if (latencyNs.empty())
            return 0;
        // The median of 300000 calls is element 150000 of the sorted list. The minimum keeps a
        // quantile of 1 inside the list.
        const auto index = std::min(latencyNs.size() - 1, static_cast<std::size_t>(q * latencyNs.size()));
        return latencyNs[index] / 1000.0;
    }
    double maxUs() const { return latencyNs.empty() ? 0 : latencyNs.back() / 1000.0; }
};

// Lower is better in every target, and reaching the limit exactly still meets it.
struct Target {
    std::string name;
    double value;
    double limit;
    bool met() const { return value <= limit; }
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Null when the row was not selected by --only or did not run; the callers then leave the
// comparison out. The pointer leads into rows and lasts as long as that vector is not changed.
const Row* findRow(const std::vector<Row>& rows, Kind kind, Shape shape) {
    for (const Row& row : rows)
        if (row.kind == kind && row.shape == shape && row.ran)
            return &row;
    return nullptr;
}

// The table of targets: each a ratio of two rows of this run (or the worst
// call), at most its limit.
std::vector<Target> targets(const std::vector<Row>& rows) {
    std::vector<Target> list;
    auto ratio = [&](Shape shape, Kind over, const char* what, double limit, bool latency = false) {
        const Row* ours = findRow(rows, Kind::kWqim, shape);
        const Row* base = findRow(rows, over, shape);
        if (!ours || !base)
            return;
        const double a = latency ? ours->quantileUs(0.999) : ours->perRecord();
        const double b = latency ? base->quantileUs(0.999) : base->perRecord();
        if (b > 0)
            list.push_back({std::string(shapeName(shape)) + ": " + what, a / b, limit});
    };
#ifdef _WIN32
    ratio(Shape::kOneThread, Kind::kCalls, "time per record / one wait, append, two outputs", 1.15);
    ratio(Shape::kFourThreads, Kind::kCalls, "time per record / one wait, append, two outputs", 1.15);
#else
    ratio(Shape::kOneThread, Kind::kSpdlog, "time per record / spdlog", 1.05);
    ratio(Shape::kFourThreads, Kind::kSpdlog, "time per record / spdlog", 0.60);
    ratio(Shape::kEightThreads, Kind::kSpdlog, "time per record / spdlog", 0.50);
    ratio(Shape::kFourProcesses, Kind::kFloor, "time per record / one lock and append", 1.15);
    ratio(Shape::kOneThread, Kind::kSpdlog, "p99.9 latency / spdlog's", 1.0, true);
    ratio(Shape::kFourThreads, Kind::kSpdlog, "p99.9 latency / spdlog's", 0.5, true);
    ratio(Shape::kOneThread, Kind::kAppend, "time per record / one bare append", 1.30);
    double worstMs = 0;
    for (const Row& row : rows)
        if (row.ran && row.kind == Kind::kWqim)
            worstMs = std::max(worstMs, row.maxUs() / 1000.0);
    list.push_back({"worst call in ms, rotations included", worstMs, 5.0});
#endif
    for (const Row& row : rows)
        if (row.ran && !row.check.intact())
            list.push_back({std::string(shapeName(row.shape)) + " " + kindName(row.kind) + ": records lost, torn or twice",
                            static_cast<double>(row.check.missing + row.check.duplicated + row.check.torn), 0});
    return list;
}

void printTable(const std::vector<Row>& rows, const std::vector<Target>& list, uint32_t records, int turns) {
    std::printf("\ninstall-log records, %s: %u records of %zu characters per turn, %d turns\n", kPlatformTitle, records,
                kMessageLength, turns);
    std::printf("%-12s %-7s %10s %9s %9s %9s %10s %9s %9s %s\n", "", "", "us/record", "median", "p99", "p99.9", "max",
                "x spdlog", "x floor", "in the file");
    for (const Row& row : rows) {
        if (!row.ran) {
            std::printf("%-12s %-7s %10s\n", shapeName(row.shape), kindName(row.kind), "did not run");
            continue;
        }
        const Row* spd = findRow(rows, Kind::kSpdlog, row.shape);
        const Row* floor = findRow(rows, Kind::kFloor, row.shape);
        char spdRatio[16] = "-", floorRatio[16] = "-";
        if (spd && spd->perRecord() > 0)
            std::snprintf(spdRatio, sizeof spdRatio, "%.2f", row.perRecord() / spd->perRecord());
        if (floor && floor->perRecord() > 0)
            std::snprintf(floorRatio, sizeof floorRatio, "%.2f", row.perRecord() / floor->perRecord());
        char verdict[96];
        if (row.check.intact())
            std::snprintf(verdict, sizeof verdict, "each of %llu once, in %zu files",
                          static_cast<unsigned long long>(row.check.once), row.files);
        else
            std::snprintf(verdict, sizeof verdict, "%llu missing, %llu twice, %llu torn",
                          static_cast<unsigned long long>(row.check.missing),
                          static_cast<unsigned long long>(row.check.duplicated),
                          static_cast<unsigned long long>(row.check.torn));
        std::printf("%-12s %-7s %10.2f %9.2f %9.2f %9.2f %10.1f %9s %9s %s\n", shapeName(row.shape),
                    kindName(row.kind), row.perRecord(), row.quantileUs(0.5), row.quantileUs(0.99),
                    row.quantileUs(0.999), row.maxUs(), spdRatio, floorRatio, verdict);
    }
    std::printf("(us/record: wall time of a turn over its records, median of the turns; latencies in us of single "
                "calls)\n");
    std::printf("\ntargets (ratios of rows of this run, median of the turns):\n");
    for (const Target& target : list)
        std::printf("target %-58s %8.2f <= %.2f  %s\n", target.name.c_str(), target.value, target.limit,
                    target.met() ? "met" : "NOT MET");
}

void writeJson(const fs::path& path, const std::vector<Row>& rows, const std::vector<Target>& list, uint32_t records,
               int turns) {
    std::ofstream out(path);
    out << "{\n  \"platform\": \"" << kPlatform << "\",\n  \"recordsPerTurn\": " << records
        << ",\n  \"turns\": " << turns << ",\n  \"messageCharacters\": " << kMessageLength << ",\n  \"rows\": [\n";
    // Rows that did not run are skipped, so the comma depends on what has been written and not on
    // the index. The targets below have no gaps and can go by their index.
    bool first = true;
    for (const Row& row : rows) {
        if (!row.ran)
            continue;
        // The names go out without escaping; they come from the fixed texts in shapeName and
        // kindName, which contain no quotes or backslashes.
        out << (first ? "" : ",\n") << "    {\"shape\": \"" << shapeName(row.shape) << "\", \"kind\": \""
            << kindName(row.kind) << "\", \"usPerRecord\": " << number(row.perRecord())
            << ", \"medianUs\": " << number(row.quantileUs(0.5)) << ", \"p99Us\": " << number(row.quantileUs(0.99))
            << ", \"p999Us\": " << number(row.quantileUs(0.999)) << ", \"maxUs\": " << number(row.maxUs())
            << ", \"recordsOnce\": " << row.check.once << ", \"missing\": " << row.check.missing
            << ", \"duplicated\": " << row.check.duplicated << ", \"torn\": " << row.check.torn << "}";
        first = false;
    }
    out << "\n  ],\n  \"targets\": [\n";
    for (std::size_t i = 0; i < list.size(); ++i)
        out << "    {\"name\": \"" << list[i].name << "\", \"value\": " << number(list[i].value)
            << ", \"limit\": " << number(list[i].limit) << ", \"met\": " << (list[i].met() ? "true" : "false") << "}"
            << (i + 1 < list.size() ? ",\n" : "\n");
    out << "  ]\n}\n";
}

int parentMain(int argc, char** argv) {
#ifdef _WIN32
    // A record costs some hundred microseconds under Wine: fewer records,
    // but still turns, so that no row gets the quiet moments alone.
    uint32_t records = 10000;
    int turns = 3;
#else
    uint32_t records = 100000;
    int turns = 3;
#endif
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--turns") == 0)
            turns = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }
    const BenchFolders folders;
    std::vector<Row> rows;
#ifdef _WIN32
    const Shape shapes[] = {Shape::kOneThread, Shape::kFourThreads, Shape::kFourProcesses};
    const Kind kinds[] = {Kind::kWqim, Kind::kFloor, Kind::kCalls};
#else
    const Shape shapes[] = {Shape::kOneThread, Shape::kFourThreads, Shape::kEightThreads, Shape::kFourProcesses};
    const Kind kinds[] = {Kind::kWqim, Kind::kSpdlog, Kind::kFloor, Kind::kAppend};
#endif
    for (const Shape shape : shapes) {
        for (const Kind kind : kinds) {
            // The bare append is the measure of one thread's record only.
            if (kind == Kind::kAppend && shape != Shape::kOneThread)
                continue;
            if (only.empty() || only == std::string(shapeName(shape)) + " " + kindName(kind))
                rows.push_back(Row{kind, shape, {}, {}, {}, true, 0});
        }
    }
    for (int turn = 0; turn < turns; ++turn) {
        for (Row& row : rows) {
            if (!row.ran)
                continue;
            const int writers = writersOf(row.shape);
            const uint32_t perWriter = records / static_cast<uint32_t>(writers);
            const std::string code = rowCode(row.shape, turn);
            const fs::path file = rowFile(row.kind, folders.root());
            std::error_code ignored;
            for (const fs::path& old : rowFiles(file))
                fs::remove(old, ignored);
            std::vector<WriterTimes> times;
            if (!runTurn(row.kind, row.shape, code, perWriter, folders.root(), times)) {
                row.ran = false;
                continue;
            }
            int64_t start = INT64_MAX, end = INT64_MIN;
            for (const WriterTimes& t : times) {
                start = std::min(start, t.startNs);
                end = std::max(end, t.endNs);
                row.latencyNs.insert(row.latencyNs.end(), t.latencyNs.begin(), t.latencyNs.end());
            }
            row.perRecordUs.push_back((end - start) / 1000.0 / (static_cast<double>(perWriter) * writers));
            const std::vector<fs::path> files = rowFiles(file);
            const Check check = checkFiles(files, row.kind != Kind::kSpdlog, code, writers, perWriter);
            row.check.once += check.once;
            row.check.missing += check.missing;
            row.check.duplicated += check.duplicated;
            row.check.torn += check.torn;
            row.files += files.size();
            for (const fs::path& done : files)
                fs::remove(done, ignored);
            std::printf("%-12s %-7s turn %d: %.2f us/record\n", shapeName(row.shape), kindName(row.kind), turn + 1,
                        row.perRecordUs.back());
            std::fflush(stdout);
        }
    }
    for (Row& row : rows)
        std::sort(row.latencyNs.begin(), row.latencyNs.end());
    const std::vector<Target> list = targets(rows);
    printTable(rows, list, records, turns);
    const fs::path json = executablePath().parent_path().parent_path() / "install_log_bench.json";
    writeJson(json, rows, list, records, turns);
    std::printf("table as JSON: %s\n", json.string().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Decided before anything else, because a child must not create BenchFolders: it would set up
    // a tree of its own, away from the one the parent reads back.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return childMain(argc, argv);
    return parentMain(argc, argv);
}
