// Cost of one size rotation of a live log at its 10 MiB limit, as the file
// target makes it when it opens the log (Linux: the live file takes its
// copy's name; Windows: the records are copied, flushed to the storage
// device and the live log cut back), against an open that does not rotate;
// and what the durable copy costs, with the flush on its own. Median of the
// rounds, in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Bench.h"
#include "logfiles/FileTarget.h"
#include "platform/Files.h"
#include "platform/LogLock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t kLimit = 10 * 1024 * 1024;
constexpr int kRounds = 15;

// A UTF-16 log of the given size, its bytes written (not a sparse file).
void writeLog(const fs::path& path, std::uintmax_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string mark = "\xFF\xFE";
    out << mark;
    const std::string block(64 * 1024, 'r');
    for (std::uintmax_t written = mark.size(); written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(block.size(), size - written)));
}

// The median of the rounds, each prepared untimed.
double medianMicroseconds(const std::function<void()>& prepare, const std::function<void()>& timed) {
    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        prepare();
        const auto start = Clock::now();
        timed();
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

void clearCopies(const fs::path& folder, const fs::path& keep) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path() != keep && entry.path().extension() != ".lock")
            fs::remove(entry.path(), ignored);
    }
}

} // namespace

int main() {
    wqim::bench::ScratchFolder folder;
    const fs::path live = folder.path() / "Install.log";
    std::ofstream(folder.path() / "vrt.trace", std::ios::binary) << "keeplogs";
    const auto openTarget = [&] {
        mira::FileTarget target;
        target.useFile(live.u16string());
        target.open();
        target.close();
    };
    const double plain = medianMicroseconds([&] { writeLog(live, 64 * 1024); }, openTarget);
    const double rotating = medianMicroseconds(
        [&] {
            clearCopies(folder.path(), folder.path() / "vrt.trace");
            writeLog(live, kLimit);
        },
        openTarget);

    const fs::path copy = folder.path() / "copy.log";
    const double durableCopy = medianMicroseconds(
        [&] {
            std::error_code ignored;
            fs::remove(copy, ignored);
            writeLog(live, kLimit);
        },
        [&] { wqim::platform::copyFileContent(live.u16string(), copy.u16string()); });
    const double flush = medianMicroseconds([&] { writeLog(copy, kLimit); }, [&] {
        wqim::platform::FileHandle file = nullptr;
        if (wqim::platform::openFileForWriting(copy.u16string(), wqim::platform::FileOpening::kOpenExisting, file)) {
            wqim::platform::flushFile(file);
            wqim::platform::closeFile(file);
        }
    });

    std::printf("%-64s %12s\n", "rotation of a live log at its 10 MiB limit (median of 15)", "us");
    std::printf("%-64s %12.0f\n", wqim::platform::rotatesByRename()
                                      ? "open that rotates: the live file renamed, a new one made"
                                      : "open that rotates: copied, flushed, cut back",
                rotating);
    std::printf("%-64s %12.0f\n", "open of a log under its limit", plain);
    std::printf("%-64s %12.0f\n", "the rotation alone (the difference)", rotating - plain);
    std::printf("%-64s %12.0f\n", "a durable copy of 10 MiB (copied and flushed)", durableCopy);
    std::printf("%-64s %12.0f\n", "the flush alone of 10 MiB just written", flush);
    return 0;
}
