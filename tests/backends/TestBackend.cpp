// A backend for the bridge tests: every entry point returns the result the
// test chose and writes one line per call into a journal the test reads.
// Built three times: complete, without "wqpimRepairProduct", and logging:
// that one's wqpimLaunchProduct writes "COUNT:SIZE:TAG" records through the
// log callback of its session, each "TAG rN" and padding to SIZE characters.
//
// With workers (testBackendUseWorkers), each long operation also reports
// from a thread of its own, as real backends do: a step every millisecond
// while its session is open, then one last event.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wqpim.h"

#ifdef _WIN32
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::mutex mutex;
std::string journal;
int32_t result = 0;
void* answer = nullptr;
uint8_t enabled = 0;
uintptr_t sessions = 0;

std::string pointer(const void* p) {
    if (!p)
        return "null";
    return std::to_string(reinterpret_cast<uintptr_t>(p));
}

std::string utf8(const wqim_char_t* text) {
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text) {
        const uint32_t c = static_cast<uint16_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int32_t note(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    journal += line + "\n";
    return result;
}

// ---------------------------------------------------------------- workers

struct Worker {
    WqpimSession session;
    std::shared_ptr<std::atomic<bool>> sessionEnded;
    std::thread thread;
};

std::mutex workerMutex;
bool workersOn = false;
bool joinAtSessionEnd = false;
std::vector<Worker> running;     // workers of open sessions
std::vector<std::thread> leftOver;  // workers of ended sessions, not joined

void report(BackendProgressCallback progress, const wqim_char_t* message) {
    BackendProgressRecord record{};
    record.sessionID = WQIM_TEXT("worker");
    record.progressType = 1;
    record.genericProgressMessage = message;
    progress(&record);
}

void startWorker(WqpimSession s, BackendProgressCallback progress) {
    std::lock_guard<std::mutex> lock(workerMutex);
    if (!workersOn || !progress)
        return;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // A worker left running reports its last event a little after its
    // session ended, as a backend that does not wait for its threads would.
    const bool joined = joinAtSessionEnd;
    running.push_back({s, ended, std::thread([progress, ended, joined] {
                           while (!*ended) {
                               report(progress, WQIM_TEXT("step"));
                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }
                           if (!joined)
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                           report(progress, WQIM_TEXT("last"));
                       })});
}

// Ends the workers of session s, or of every session with all (the left-over
// ones included); returns the threads the caller joins.
std::vector<std::thread> endWorkers(WqpimSession s, bool all) {
    std::lock_guard<std::mutex> lock(workerMutex);
    std::vector<std::thread> toJoin;
    for (auto it = running.begin(); it != running.end();) {
        if (!all && it->session != s) {
            ++it;
            continue;
        }
        *it->sessionEnded = true;
        (all || joinAtSessionEnd ? toJoin : leftOver).push_back(std::move(it->thread));
        it = running.erase(it);
    }
    if (all) {
        for (std::thread& thread : leftOver)
            toJoin.push_back(std::move(thread));
        leftOver.clear();
    }
    return toJoin;
}

std::string session(WqpimSession s) { return " session=" + std::to_string(reinterpret_cast<uintptr_t>(s)); }
std::string progress(BackendProgressCallback p) { return " progress=" + pointer(reinterpret_cast<const void*>(p)); }

} // namespace

extern "C" {

// Test control: the result of every later call, the answer stored into a
// result slot on result 0, the flag of wqpimAreUpdatesEnabled; clears the
// journal.
TEST_EXPORT void testBackendConfigure(int32_t callResult, void* slotAnswer, uint8_t updatesEnabled) {
    std::lock_guard<std::mutex> lock(mutex);
    result = callResult;
    answer = slotAnswer;
    enabled = updatesEnabled;
    journal.clear();
}

// Test control: later long operations report from workers; join: the end of
// a session waits for its workers.
TEST_EXPORT void testBackendUseWorkers(int32_t join) {
    std::lock_guard<std::mutex> lock(workerMutex);
    workersOn = true;
    joinAtSessionEnd = join != 0;
}

static HostLogCallback sessionLog = nullptr;  // of the last session
static std::atomic<bool> loggersOn{false};

// Test control: ends every worker still running and waits for each, workers
// of ended sessions and the loggers included; later operations start none.
TEST_EXPORT void testBackendStopWorkers() {
    {
        std::lock_guard<std::mutex> lock(workerMutex);
        workersOn = false;
        loggersOn = false;
    }
    for (std::thread& thread : endWorkers(nullptr, true))
        thread.join();
}

// Test control: threads of the backend's own that log through the last
// session's callback, one line after another, until testBackendStopWorkers,
// whether or not their session has ended (a backend that does not wait for
// its threads).
TEST_EXPORT void testBackendLogFromThreads(int32_t threads) {
    const HostLogCallback log = sessionLog;
    if (!log)
        return;
    std::lock_guard<std::mutex> lock(workerMutex);
    loggersOn = true;
    for (int32_t i = 0; i < threads; ++i)
        leftOver.emplace_back([log] {
            while (loggersOn)
                log(40, WQIM_TEXT("WQPIM"), WQIM_TEXT("Logger"), WQIM_TEXT(""), WQIM_TEXT(""),
                    WQIM_TEXT("still logging"));
        });
}

TEST_EXPORT const char* testBackendJournal() {
    static std::string copy;
    std::lock_guard<std::mutex> lock(mutex);
    copy = journal;
    return copy.c_str();
}

TEST_EXPORT int32_t WQIM_CDECL wqpimCreateSession(WqpimSession* s, HostLogCallback log, int32_t mode) {
    sessionLog = log;
    const int32_t r = note("wqpimCreateSession log=" + pointer(reinterpret_cast<const void*>(log)) +
                           " mode=" + std::to_string(mode));
    if (r == 0)
        *s = reinterpret_cast<WqpimSession>(++sessions);
    return r;
}

TEST_EXPORT int32_t WQIM_CDECL wqpimInstallProduct(WqpimSession s, const wqim_char_t* request, BackendProgressCallback p) {
    const int32_t r = note("wqpimInstallProduct" + session(s) + progress(p) + " text=" + utf8(request));
    if (r == 0)
        startWorker(s, p);
    return r;
}

TEST_EXPORT int32_t WQIM_CDECL wqpimDownloadProduct(WqpimSession s, const wqim_char_t* request, BackendProgressCallback p) {
    return note("wqpimDownloadProduct" + session(s) + progress(p) + " text=" + utf8(request));
}

TEST_EXPORT int32_t WQIM_CDECL wqpimUnInstallProduct(WqpimSession s, const wqim_char_t* data, BackendProgressCallback p) {
    const int32_t r = note("wqpimUnInstallProduct" + session(s) + progress(p) + " text=" + utf8(data));
    if (r == 0)
        startWorker(s, p);
    return r;
}

#ifndef TEST_BACKEND_WITHOUT_REPAIR
TEST_EXPORT int32_t WQIM_CDECL wqpimRepairProduct(WqpimSession s, const wqim_char_t* request, BackendProgressCallback p) {
    return note("wqpimRepairProduct" + session(s) + progress(p) + " text=" + utf8(request));
}
#endif

TEST_EXPORT int32_t WQIM_CDECL wqpimControlProgress(WqpimSession s, int32_t code, const wqim_char_t* text) {
    return note("wqpimControlProgress" + session(s) + " code=" + std::to_string(code) + " text=" + utf8(text));
}

TEST_EXPORT int32_t WQIM_CDECL wqpimLaunchProduct(WqpimSession s, const wqim_char_t* data, void* reserved) {
#ifdef TEST_BACKEND_LOGGING
    const std::string request = utf8(data);
    const std::size_t first = request.find(':'), second = request.find(':', first + 1);
    if (sessionLog && first != std::string::npos && second != std::string::npos) {
        const long count = std::stol(request.substr(0, first));
        const std::size_t size = std::stoul(request.substr(first + 1, second - first - 1));
        const std::string tag = request.substr(second + 1);
        for (long n = 0; n < count; ++n) {
            std::string text = tag + " r" + std::to_string(n) + " ";
            text.resize(std::max(size, text.size()), 'x');
            const std::basic_string<wqim_char_t> wide(text.begin(), text.end());
            sessionLog(30, WQIM_TEXT("WQPIM"), WQIM_TEXT("Flood"), WQIM_TEXT(""), WQIM_TEXT(""), WQIM_TEXT("%s"),
                       wide.c_str());
        }
        return 0;
    }
#endif
    return note("wqpimLaunchProduct" + session(s) + " reserved=" + pointer(reserved) + " text=" + utf8(data));
}

TEST_EXPORT int32_t WQIM_CDECL wqpimCheckForUpdate(WqpimSession s, const wqim_char_t* data, BackendProgressCallback p) {
    const int32_t r = note("wqpimCheckForUpdate" + session(s) + progress(p) + " text=" + utf8(data));
    if (r == 0)
        startWorker(s, p);
    return r;
}

TEST_EXPORT int32_t WQIM_CDECL wqpimGetAvailableUpdateInfo(WqpimSession s, const wqim_char_t* data, void** slot) {
    const int32_t r = note("wqpimGetAvailableUpdateInfo" + session(s) + " slot=" + pointer(slot) + " at=" +
                           pointer(data) + " text=" + utf8(data));
    if (r == 0)
        *slot = answer;
    return r;
}

TEST_EXPORT int32_t WQIM_CDECL wqpimAreUpdatesEnabled(uint8_t* flag) {
    const int32_t r = note("wqpimAreUpdatesEnabled preset=" + std::to_string(*flag));
    if (r == 0)
        *flag = enabled;
    return r;
}

TEST_EXPORT int32_t WQIM_CDECL wqpimCheckAndReportConflictingProcess(const wqim_char_t* data, void** slot, int32_t reserved) {
    const int32_t r = note("wqpimCheckAndReportConflictingProcess slot=" + pointer(slot) + " reserved=" +
                           std::to_string(reserved) + " at=" + pointer(data) + " text=" + utf8(data));
    if (r == 0)
        *slot = answer;
    return r;
}

TEST_EXPORT int32_t WQIM_CDECL wqpimTerminateSession(WqpimSession s) {
    const int32_t r = note("wqpimTerminateSession" + session(s));
    for (std::thread& thread : endWorkers(s, false))
        thread.join();
    return r;
}

} // extern "C"
