// What the benchmarks share: named cases run by Google Benchmark natively
// and by the project's own timing loop on Windows, where Debian ships no
// Google Benchmark; a scratch folder; a guard against dead-code removal.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wqim::bench {

struct Case {
    std::string name;
    std::function<void()> work;
};

// Operations per second by case name.
using Rates = std::map<std::string, double>;

// Runs every case, natively with the command line's benchmark options, and
// prints each result the platform's way; rates, when given, gains them.
// False when the command line is not understood.
bool run(int& argc, char** argv, const std::vector<Case>& cases, Rates* rates = nullptr);

// The timing loop: a warm-up, then batches that grow while they take under
// a millisecond, until the duration has passed.
double callsPerSecond(const std::function<void()>& work,
                      std::chrono::milliseconds duration = std::chrono::seconds(1));

// The value counts as used, so its computation stays.
template <typename T> inline void keep(const T& value) { asm volatile("" : : "r,m"(value) : "memory"); }

// A new folder in the temp folder, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace wqim::bench
