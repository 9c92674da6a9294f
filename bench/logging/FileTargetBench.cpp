// Cost of one locked record appended to a log file by the file target: the
// lock wait, the layout, one seek and two writes. Natively with Google
// Benchmark; the Windows build (under Wine) times it with a loop of its own.
#include <filesystem>
#include <string>
#include <system_error>

#include "logging/LogTargetDefault.h"

#ifdef _WIN32
#include <chrono>
#include <cstdio>
#else
#include <benchmark/benchmark.h>
#endif

namespace {

namespace fs = std::filesystem;

// A file target on a fresh file in the temp folder, removed afterwards.
struct FileTargetSetup {
    FileTargetSetup() {
        folder = fs::temp_directory_path() / ("wqim-bench-" + std::to_string(
                                                                  fs::file_time_type::clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
        target.fileName = u"wqim-bench.log";
        target.filePath = (folder / "wqim-bench.log").u16string();
        target.open();
    }
    ~FileTargetSetup() {
        target.close();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void run() {
        target.write(mira::kLevelInfo, u"812", u"WQSetup", u"WQSetup", u"Component", u"", u"",
                     u"Downloaded package 4711 of product suite into the cache folder and verified it", nullptr, 0,
                     true);
    }

    fs::path folder;
    mira::LogTargetDefault target;
};

#ifndef _WIN32

void BM_FileTargetLockedRecord(benchmark::State& state) {
    FileTargetSetup setup;
    for (auto _ : state)
        setup.run();
}
BENCHMARK(BM_FileTargetLockedRecord);

#endif

} // namespace

#ifndef _WIN32
BENCHMARK_MAIN();
#else
int main() {
    using clock = std::chrono::steady_clock;
    FileTargetSetup setup;
    long long done = 0;
    const auto start = clock::now();
    auto elapsed = clock::duration::zero();
    while (elapsed < std::chrono::milliseconds(500)) {
        for (int i = 0; i < 64; ++i)
            setup.run();
        done += 64;
        elapsed = clock::now() - start;
    }
    std::printf("%-36s %12s\n", "nanoseconds per call (Windows)", "ns");
    std::printf("%-36s %12.1f\n", "file target, locked record",
                std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(done));
    return 0;
}
#endif
