/*
 * Runs named pieces of work and turns each into a rate of calls per second. Off Windows, run()
 * registers every case with Google Benchmark, and RateReporter picks the rates out of the results
 * as they are printed; on Windows, callsPerSecond() times each case in turn. Both ways fill the
 * caller's rates map under the case names. ScratchFolder stands apart and gives a benchmark files
 * of its own to work on.
 */
#include "Bench.h"

#include <cstdio>
#include <system_error>

#ifndef _WIN32
#include <benchmark/benchmark.h>
#endif

namespace fs = std::filesystem;

namespace wqim::bench {
namespace {

#ifndef _WIN32
// Google Benchmark's console output, with the rate of every run kept.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class does the printing; without this call the override would leave the console
        // empty.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            // With repetitions the mean stands for the case.
            if (it != run.counters.end() && (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean"))
                rates[run.run_name.function_name] = it->second.value;
        }
    }
    Rates rates;
};
#endif

} // namespace

bool run(int& argc, char** argv, const std::vector<Case>& cases, Rates* rates) {
#ifndef _WIN32
    for (const Case& c : cases) {
        // The lambda keeps its own copy of the work, because the library calls it only after this
        // loop has ended.
        const std::function<void()> work = c.work;
        benchmark::RegisterBenchmark(c.name.c_str(), [work](benchmark::State& state) {
            for (auto _ : state)
                work();
            // This produces the items_per_second counter that RateReporter looks up; without it no
            // rate would be kept.
            state.SetItemsProcessed(state.iterations());
        });
    }
    // Initialize takes the options it knows out of argv, so whatever is left is reported as
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (rates)
        rates->insert(reporter.rates.begin(), reporter.rates.end());
#else
    (void)argc;
    (void)argv;
    std::printf("%-48s %16s %14s\n", "own timing loop (Windows)", "calls per second", "ns per call");
    for (const Case& c : cases) {
        const double rate = callsPerSecond(c.work);
        if (rates)
            (*rates)[c.name] = rate;
        std::printf("%-48s %16.0f %14.1f\n", c.name.c_str(), rate, 1e9 / rate);
        std::fflush(stdout);
    }
#endif
    return true;
}

double callsPerSecond(const std::function<void()>& work, std::chrono::milliseconds duration) {
    using clock = std::chrono::steady_clock;
    // Caches, lazy initialisation and the allocator settle first.
    const auto warmedUp = clock::now() + duration / 10;
    do
        work();
    while (clock::now() < warmedUp);

    long long done = 0;
    long long batch = 1;
    const auto start = clock::now();
    auto elapsed = clock::duration::zero();
    while (elapsed < duration) {
        const auto before = clock::now();
        for (long long i = 0; i < batch; ++i)
            work();
        done += batch;
        const auto after = clock::now();
        // Work of 100 ns doubles the batch up to 16384, as 8192 calls still take only about 0.8
        // ms.
        if (after - before < std::chrono::milliseconds(1))
            batch *= 2;  // fewer clock reads where the work is short
        elapsed = after - start;
    }
    // The last batch may overrun the duration, so the division uses the time really elapsed.
    return static_cast<double>(done) / std::chrono::duration<double>(elapsed).count();
}

ScratchFolder::ScratchFolder() {
    static int counter = 0;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter keeps two folders apart when one process makes both within the same clock tick.
    path_ = fs::temp_directory_path() / ("wqim-bench-" + std::to_string(tick) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code does not throw, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace wqim::bench
