// wqim-host's report of a log of 50 MiB with its copies, as a support
// engineer gets it: seconds from the files to the page, median of three
// turns, and the page's size.
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Bench.h"
#include "HtmlReport.h"
#include "LogFiles.h"
#include "Text.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Puts the low byte of each unit first, the order that the FF FE mark at the head of the file
// announces: "A" (0x41) becomes 41 00.
std::string utf16(const std::string& text) {
    std::string bytes;
    for (const wqim_char_t unit : wqimhost::fromUtf8(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// One file of about size bytes: workflows of two processes, their banners,
// records of every level, a line continued, an exit code with its block.
void writeLog(const fs::path& file, std::size_t size, int day) {
    static const char* const kLevels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    std::string bytes = "\xFF\xFE";
    // The size is checked before each record, in UTF-16 bytes, so a file ends on a whole record
    // and passes the wanted size by less than one record.
    for (long n = 0; bytes.size() < size; ++n) {
        char time[32];
        // n counts hundredths of a second: n = 6123 gives 00:01:01:230. Times therefore never run
        // backwards within a file until n reaches 8,640,000, a full day.
        std::snprintf(time, sizeof time, "01/%02d/24 %02ld:%02ld:%02ld:%03ld", day, n / 360000 % 24, n / 6000 % 60,
                      n / 100 % 60, n * 10 % 1000);
        // Two records of three belong to 812 and the third to 913, so the two processes interleave
        // throughout the file.
        const std::string process = n % 3 ? "812" : "913";
        // The first match decides: a multiple of 97 is ERROR, one of 13 or of 7 is WARN, the rest
        // INFO. So 97 gives ERROR, 26 and 14 WARN, 15 INFO.
        std::string line = std::string(time) + " | [" + kLevels[n % 97 == 0 ? 4 : n % 13 == 0 ? 3 : 2 + (n % 7 == 0)] +
                           "] | " + process + " | WQSetup | WQPIM | ReferenceBackend |  | WQPIM | " +
                           std::to_string(96 + n % 4) + " | step " + std::to_string(n) +
                           " of the install: copying files into C:\\Program Files\\Norvane\\Suite\\bin, " +
                           std::to_string(n * 4096) + " bytes so far";
        // Tested before the multiples of 50, which include those of 5000: a banner replaces the
        // step text and never gets a continuation line.
        if (n % 5000 == 0)
            line = std::string(time) + " | [INFO] | " + process +
                   " | WQSetup | WQIM | ApplicationContext |  | WQIM | 96 | "
                   "************************* START Norvane Setup *************************";
        else if (n % 50 == 0)
            line += "\r\n\tthe request held <password>****</password> and more";
        bytes += utf16(line + "\r\n");
    }
    // Binary mode matters on Windows, where text mode would put a 0D before each 0A byte and shift
    // the byte pairs after it.
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

int main() {
    wqim::bench::ScratchFolder scratch;
    const fs::path live = scratch.path() / "Install.log";
    const char* const copies[] = {"Install 2024-1-1 10-00-00.log", "Install 2024-1-2 10-00-00.log",
                                  "Install 2024-1-3 10-00-00.log", "Install 2024-1-4 10-00-00.log"};
    int day = 1;
    // The day rises from 1 to 4 over the copies and is 5 for the live log, so the dates inside the
    // records follow the order of the file names. Five files of 10 MiB make the 50.
    for (const char* copy : copies)
        writeLog(scratch.path() / copy, 10 << 20, day++);
    writeLog(live, 10 << 20, day);
    const std::vector<fs::path> files = wqimhost::logFiles(live, true);
    // Summed over the files the report is given, so the printed size is that of its real input.
    std::uintmax_t total = 0;
    for (const fs::path& file : files)
        total += fs::file_size(file);

    std::vector<double> seconds;
    wqimhost::ReportCounts counts;
    const fs::path page = scratch.path() / "report.html";
    for (int turn = 0; turn < 3; ++turn) {
        const auto start = std::chrono::steady_clock::now();
        std::ofstream out(page, std::ios::binary | std::ios::trunc);
        fs::path unreadable;
        if (!wqimhost::writeReport(files, out, counts, unreadable)) {
            std::printf("cannot read %s\n", unreadable.string().c_str());
            return 1;
        }
        // Closed inside the timed span, so that writing out the stream's last buffer counts too.
        out.close();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorted, index 1 is the median, 0 the fastest and 2 the slowest turn; these indexes rely on
    // exactly three turns.
    std::sort(seconds.begin(), seconds.end());
    std::printf("report of %.1f MiB in %zu files, %zu records, %zu workflows: %.2f s (median of 3; %.2f to %.2f), "
                "page %.1f MiB\n",
                total / 1048576.0, files.size(), counts.records, counts.workflows, seconds[1], seconds[0], seconds[2],
                fs::file_size(page) / 1048576.0);
#ifndef _WIN32
    // The page in a browser: loaded, its records read, a filter applied and
    // a page of them laid out (the browser's start included).
    if (std::system("command -v chromium >/dev/null 2>&1") == 0) {
        // Chromium refuses to start as root with its sandbox on, hence the extra switch. The
        // profile lies in the scratch folder, so it starts empty and goes away with it.
        const std::string command = std::string("chromium --headless --disable-gpu --no-first-run "
                                                "--disable-background-networking --disable-component-update "
                                                "--disable-sync") +
                                    (geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir='" +
                                    (scratch.path() / "profile").string() + "' --dump-dom 'file://" + page.string() +
                                    "#level=WARN,ERROR' >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        // A failed browser run is only noted beside its time; the exit code stays 0.
        const int status = std::system(command.c_str());
        std::printf("the page in headless Chromium, loaded and filtered: %.2f s%s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    status == 0 ? "" : " (chromium failed)");
    }
#endif
    return 0;
}
