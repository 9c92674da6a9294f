// Cost of laying out one log line, with and without credential elements to
// mask, and of one record's way through the registry to a target that
// discards it.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>

#include "logging/LineFormat.h"
#include "logging/Logger.h"

namespace {

using namespace mira;

std::u16string padded(std::u16string text) {
    text.resize(120, u'.');
    return text;
}

const std::u16string kPlain =
    padded(u"Downloaded package 4711 of product suite into the cache folder, verified its signature and queued it ");
const std::u16string kTwoCredentials =
    padded(u"Proxy settings <proxyuser>alice</proxyuser> <proxypassword>s3cr3t-value</proxypassword> applied ok ");

void formatLine(benchmark::State& state, const std::u16string& message) {
    int64_t recordTime = 0;
    for (auto _ : state) {
        std::u16string line = formatRecord(0, kLevelInfo, u"812", u"WQSetup", u"WQSetup", u"Component", u"", u"",
                                           message, u" | ", defaultCredentialKeys(), recordTime);
        benchmark::DoNotOptimize(line);
    }
}
void BM_FormatRecordPlain(benchmark::State& state) { formatLine(state, kPlain); }
void BM_FormatRecordTwoCredentials(benchmark::State& state) { formatLine(state, kTwoCredentials); }
BENCHMARK(BM_FormatRecordPlain);
BENCHMARK(BM_FormatRecordTwoCredentials);

void mask(benchmark::State& state, const std::u16string& message) {
    for (auto _ : state) {
        std::u16string masked = maskCredentials(message, defaultCredentialKeys());
        benchmark::DoNotOptimize(masked);
    }
}
void BM_MaskCredentialsPlain(benchmark::State& state) { mask(state, kPlain); }
void BM_MaskCredentialsTwoCredentials(benchmark::State& state) { mask(state, kTwoCredentials); }
BENCHMARK(BM_MaskCredentialsPlain);
BENCHMARK(BM_MaskCredentialsTwoCredentials);

class DiscardingTarget : public LogTargetBase {
public:
    DiscardingTarget() { name = u"Bench"; }
    bool openFile(FileHandle&) override { return true; }
    bool open() override { return true; }
    bool close() override { return true; }
    bool write(LogLevel level, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char*,
               const char*, const char*, va_list*, uint64_t, bool) override {
        benchmark::DoNotOptimize(level);
        return true;
    }
    bool write(LogLevel level, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
               const char16_t*, const char16_t*, va_list*, uint64_t, bool) override {
        benchmark::DoNotOptimize(level);
        return true;
    }
    void writeEnvironmentHeader(LogLevel, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const EnvironmentHeader*, bool) override {}
};

void BM_DispatchToDiscardingTarget(benchmark::State& state) {
    DiscardingTarget target;
    LoggerRegistry::instance().addTarget(&target);
    Logger logger;
    logger.channel = u"Bench";
    for (auto _ : state)
        logger.info(u"record %d of %s", 7, u"bench");
    LoggerRegistry::instance().removeTarget(&target);
}
BENCHMARK(BM_DispatchToDiscardingTarget);

} // namespace

BENCHMARK_MAIN();
