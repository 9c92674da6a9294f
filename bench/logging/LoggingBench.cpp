// Cost of laying out one log line, with and without credential elements to
// mask, and of one record's way through the registry to a target that
// discards it. Natively with Google Benchmark; the Windows build (under
// Wine) times the same work with a small loop of its own.
#include <cstdarg>
#include <string>

#include "logging/LineFormat.h"
#include "logging/Logger.h"

#ifdef _WIN32
#include <chrono>
#include <cstdio>
#else
#include <benchmark/benchmark.h>
#endif

namespace {

using namespace mira;

#ifdef _WIN32
// Keeps a result alive without the benchmark library.
volatile std::size_t sink = 0;
template <typename T> void keep(const T& value) { sink += sizeof value; }
void keep(const std::u16string& text) { sink += text.size(); }
#else
template <typename T> void keep(T& value) { benchmark::DoNotOptimize(value); }
#endif

std::u16string padded(std::u16string text) {
    text.resize(120, u'.');
    return text;
}

const std::u16string kPlain =
    padded(u"Downloaded package 4711 of product suite into the cache folder, verified its signature and queued it ");
const std::u16string kTwoCredentials =
    padded(u"Proxy settings <proxyuser>alice</proxyuser> <proxypassword>s3cr3t-value</proxypassword> applied ok ");

void formatLine(const std::u16string& message) {
    int64_t recordTime = 0;
    std::u16string line = formatRecord(0, kLevelInfo, u"812", u"WQSetup", u"WQSetup", u"Component", u"", u"",
                                       message, u" | ", defaultCredentialKeys(), recordTime);
    keep(line);
}

void mask(const std::u16string& message) {
    std::u16string masked = maskCredentials(message, defaultCredentialKeys());
    keep(masked);
}

class DiscardingTarget : public LogTargetBase {
public:
    DiscardingTarget() { name = u"Bench"; }
    bool openFile(FileHandle&) override { return true; }
    bool open() override { return true; }
    bool close() override { return true; }
    bool write(LogLevel level, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char*,
               const char*, const char*, va_list*, uint64_t, bool) override {
        keep(level);
        return true;
    }
    bool write(LogLevel level, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
               const char16_t*, const char16_t*, va_list*, uint64_t, bool) override {
        keep(level);
        return true;
    }
    void writeEnvironmentHeader(LogLevel, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const EnvironmentHeader*, bool) override {}
};

// Registers a discarding target on the logger's channel for its lifetime.
struct DispatchSetup {
    DispatchSetup() {
        LoggerRegistry::instance().addTarget(&target);
        logger.channel = u"Bench";
    }
    ~DispatchSetup() { LoggerRegistry::instance().removeTarget(&target); }
    void run() { logger.info(u"record %d of %s", 7, u"bench"); }

    DiscardingTarget target;
    Logger logger;
};

#ifndef _WIN32

void BM_FormatRecordPlain(benchmark::State& state) {
    for (auto _ : state)
        formatLine(kPlain);
}
void BM_FormatRecordTwoCredentials(benchmark::State& state) {
    for (auto _ : state)
        formatLine(kTwoCredentials);
}
void BM_MaskCredentialsPlain(benchmark::State& state) {
    for (auto _ : state)
        mask(kPlain);
}
void BM_MaskCredentialsTwoCredentials(benchmark::State& state) {
    for (auto _ : state)
        mask(kTwoCredentials);
}
void BM_DispatchToDiscardingTarget(benchmark::State& state) {
    DispatchSetup setup;
    for (auto _ : state)
        setup.run();
}
BENCHMARK(BM_FormatRecordPlain);
BENCHMARK(BM_FormatRecordTwoCredentials);
BENCHMARK(BM_MaskCredentialsPlain);
BENCHMARK(BM_MaskCredentialsTwoCredentials);
BENCHMARK(BM_DispatchToDiscardingTarget);

#else

template <typename Work> double nanosecondsPerCall(Work work) {
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < 100; ++i)
        work();  // warm up
    long long done = 0;
    const auto start = clock::now();
    auto elapsed = clock::duration::zero();
    while (elapsed < std::chrono::milliseconds(500)) {
        for (int i = 0; i < 256; ++i)
            work();
        done += 256;
        elapsed = clock::now() - start;
    }
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(done);
}

#endif

} // namespace

#ifndef _WIN32
BENCHMARK_MAIN();
#else
int main() {
    DispatchSetup setup;
    const struct {
        const char* name;
        double ns;
    } rows[] = {
        {"formatRecord, plain", nanosecondsPerCall([] { formatLine(kPlain); })},
        {"formatRecord, two credentials", nanosecondsPerCall([] { formatLine(kTwoCredentials); })},
        {"maskCredentials, plain", nanosecondsPerCall([] { mask(kPlain); })},
        {"maskCredentials, two credentials", nanosecondsPerCall([] { mask(kTwoCredentials); })},
        {"dispatch to a discarding target", nanosecondsPerCall([&setup] { setup.run(); })},
    };
    std::printf("%-36s %12s\n", "nanoseconds per call (Windows)", "ns");
    for (const auto& row : rows)
        std::printf("%-36s %12.1f\n", row.name, row.ns);
    return 0;
}
#endif
