// What a final event costs as the backend's counted lines pile up: the
// tally's memory and the time of one final event (the exit-code line and
// the summary block into Install.log, Summary.htm rewritten), by how many
// lines of which length were counted before it. Both should stay flat once
// the tally keeps no more lines.
//
// Memory is the most the heap held at once while the lines were counted and
// three final events ran, over what it held before (every allocation of the
// process is counted); the time is the median of the final events.
//
//   summary_bench
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "Bench.h"
#include "host/ApplicationContext.h"
#include "installlog/InstallLog.h"
#include "platform/KnownFolders.h"
#include "util/HostText.h"
#include "wqim.h"
#include "wqpim.h"

#ifndef _WIN32
#include <stdlib.h>  // setenv
#endif

namespace {

namespace fs = std::filesystem;

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size before the caller's bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t live = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) {
    if (!pointer)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    liveBytes.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

namespace {

using Clock = std::chrono::steady_clock;

void countLine(wqim::InstallLog& log, int32_t level, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    log.countLine(level, format, &args);
    va_end(args);
}

struct Row {
    int lines;
    std::size_t length;
};

struct Result {
    double peakMiB;
    double msPerEvent;
    double summaryKiB;
};

Result measure(const Row& row, const fs::path& summaryFile) {
    wqim::ApplicationContext::destroy();
    const std::size_t before = liveBytes.load();
    peakBytes.store(before);
    wqim::ApplicationContext& context = wqim::ApplicationContext::instance();
    const std::u16string filler(row.length, u'w');
    for (int i = 0; i < row.lines; ++i)
        countLine(context.installLog(), WQIM_LEVEL_WARN, u"warning %d %s", i, filler.c_str());

    BackendProgressRecord final{};
    final.sessionID = wqim::hostText(u"bench");
    final.progressType = 8;
    final.errorCode = 1603;
    std::vector<double> times;
    for (int event = 0; event < 3; ++event) {
        const auto start = Clock::now();
        context.handleProgress(&final);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double peak = static_cast<double>(peakBytes.load() - before) / (1024.0 * 1024.0);
    std::error_code ignored;
    const double summary = static_cast<double>(fs::file_size(summaryFile, ignored)) / 1024.0;
    wqim::ApplicationContext::destroy();
    return {peak, times[1], summary};
}

fs::path knownFolder(int id) {
    std::u16string path;
    wqim::platform::queryKnownFolder(id, path);
    return fs::path(path);
}

} // namespace

int main() {
    wqim::bench::ScratchFolder scratch;
#ifndef _WIN32
    for (const char* variable : {"WQIM_COMMON_APPDATA", "WQIM_PROGRAM_FILES", "WQIM_PROGRAM_FILES_COMMON"}) {
        fs::create_directories(scratch.path() / variable);
        setenv(variable, (scratch.path() / variable).c_str(), 1);
    }
    unsetenv("WQIM_DEBUG_OUTPUT");
#endif
    const fs::path logFolder = knownFolder(wqim::platform::kProgramFilesCommon) / "Norvane" / "Installers";
    const fs::path summaryFile = knownFolder(wqim::platform::kCommonAppData) / "Norvane" / "Installer" / "Summary.htm";

    const Row rows[] = {{0, 0}, {1000, 2000}, {8000, 2000}, {20000, 2000}, {20000, 4000}};
    std::printf("%-14s %-8s %18s %16s %18s\n", "counted lines", "chars", "peak heap (MiB)", "ms per final",
                "Summary.htm (KiB)");
    std::vector<Result> results;
    for (const Row& row : rows) {
        const Result r = measure(row, summaryFile);
        results.push_back(r);
        std::printf("%-14d %-8zu %18.2f %16.2f %18.1f\n", row.lines, row.length, r.peakMiB, r.msPerEvent,
                    r.summaryKiB);
        std::fflush(stdout);
    }
    // The rows past the kept lines against the first of them.
    const Result& kept = results[1];
    double memory = 0, time = 0;
    for (std::size_t i = 2; i < results.size(); ++i) {
        memory = std::max(memory, results[i].peakMiB / kept.peakMiB);
        time = std::max(time, results[i].msPerEvent / kept.msPerEvent);
    }
    std::printf("target: flat past 1,000 lines (at most 2 x the 1,000-line row): memory %.2f x, time %.2f x\n",
                memory, time);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(logFolder, ignored))
        fs::remove(entry.path(), ignored);
    fs::remove(summaryFile, ignored);
    return 0;
}
