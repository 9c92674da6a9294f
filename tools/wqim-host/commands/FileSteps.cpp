#include "FileSteps.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "LogFile.h"
#include "MachineFiles.h"
#include "Runner.h"
#include "Steps.h"
#include "System.h"

namespace wqimhost {
namespace {

bool shown(const LogRecord& record, const LogOptions& options) {
    return !options.level || (record.parsed && record.level >= *options.level);
}

// One file's decoding state, kept while it is followed.
struct LogReading {
    TextDecoder decoder;
    LineSplitter splitter;
    RecordReader reader;

    void feed(const std::string& bytes, std::vector<LogRecord>& records) {
        std::vector<std::string> lines;
        splitter.feed(decoder.feed(bytes.data(), bytes.size()), lines);
        for (const std::string& line : lines)
            reader.line(line, records);
    }
    void finish(std::vector<LogRecord>& records) {
        std::vector<std::string> lines;
        splitter.feed(decoder.finish(), lines);
        splitter.finish(lines);
        for (const std::string& line : lines)
            reader.line(line, records);
        reader.flush(records);
    }
};

bool readFrom(const fs::path& path, std::uintmax_t offset, std::uintmax_t end, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file || !file.seekg(static_cast<std::streamoff>(offset)))
        return false;
    bytes.resize(static_cast<std::size_t>(end - offset));
    file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

// New records of the live file until Ctrl+C; the file starting again
// (after a rotation) is read from its start.
void follow(const fs::path& path, std::uintmax_t offset, LogReading& reading, const LogOptions& options,
            Reporter& reporter) {
    const std::string name = pathText(path);
    const int interrupts = interruptCount();
    while (interruptCount() == interrupts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        if (error)
            continue;
        std::vector<LogRecord> records;
        if (size < offset) {
            reading.finish(records);
            reading = LogReading();
            offset = 0;
            reporter.logFile(name + " (started again)");
        }
        std::string bytes;
        if (size > offset && readFrom(path, offset, size, bytes)) {
            offset += bytes.size();
            reading.feed(bytes, records);
        } else {
            reading.reader.flush(records);  // quiet: the last record is whole
        }
        for (const LogRecord& record : records)
            if (shown(record, options))
                reporter.logRecord(name, record);
    }
}

} // namespace

bool showLog(const LogOptions& options, Reporter& reporter) {
    std::string problem;
    const fs::path live = options.path ? pathFromText(*options.path) : installLogFile(problem);
    if (live.empty()) {
        reporter.problem("", "no Install.log: " + problem);
        return false;
    }
    std::error_code error;
    std::vector<fs::path> files;
    if (options.all)
        files = rotatedCopies(live);
    const bool liveExists = fs::is_regular_file(live, error);
    if (liveExists)
        files.push_back(live);
    if (files.empty()) {
        reporter.problem("", "no log at " + pathText(live) +
                                 (options.path ? "" : " (the library writes it when a workflow starts)"));
        return false;
    }

    struct Shown {
        std::size_t file;
        LogRecord record;
    };
    std::deque<Shown> records;
    LogReading liveReading;
    std::uintmax_t liveOffset = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string bytes;
        if (!readFile(files[i], bytes)) {
            reporter.problem("", "cannot read " + pathText(files[i]));
            return false;
        }
        LogReading own;
        LogReading& reading = files[i] == live ? liveReading : own;
        std::vector<LogRecord> read;
        reading.feed(bytes, read);
        if (files[i] == live && options.follow) {
            liveOffset = bytes.size();
            reading.reader.flush(read);
        } else {
            reading.finish(read);
        }
        for (LogRecord& record : read) {
            if (!shown(record, options))
                continue;
            records.push_back({i, std::move(record)});
            if (options.tail && records.size() > *options.tail)
                records.pop_front();
        }
    }
    std::size_t current = files.size();
    for (const Shown& entry : records) {
        if (files.size() > 1 && entry.file != current)
            reporter.logFile(pathText(files[entry.file]));
        current = entry.file;
        reporter.logRecord(pathText(files[entry.file]), entry.record);
    }
    if (options.follow && liveExists)
        follow(live, liveOffset, liveReading, options, reporter);
    return true;
}

std::string summaryText(const std::string& fileText) {
    std::string text;
    for (std::size_t i = 0; i < fileText.size(); ++i) {
        if (fileText[i] == '<') {
            const std::size_t end = fileText.find('>', i);
            if (end != std::string::npos) {
                std::string tag = fileText.substr(i + 1, end - i - 1);
                for (char& c : tag)
                    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                if (tag == "PRE" || tag == "/PRE") {
                    i = end;
                    continue;
                }
            }
        }
        if (fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n')
            continue;
        // The library escapes the three characters of markup in the text.
        bool entity = false;
        for (const auto& [name, character] : {std::pair<const char*, char>{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}) {
            const std::size_t length = std::char_traits<char>::length(name);
            if (fileText.compare(i, length, name) == 0) {
                text += character;
                i += length - 1;
                entity = true;
                break;
            }
        }
        if (!entity)
            text += fileText[i];
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool showSummary(const std::optional<std::string>& path, Reporter& reporter) {
    std::string problem;
    const fs::path file = path ? pathFromText(*path) : summaryFile(problem);
    if (file.empty()) {
        reporter.problem("", "no Summary.htm: " + problem);
        return false;
    }
    std::string bytes;
    if (!readFile(file, bytes)) {
        reporter.problem("", "no summary at " + pathText(file) +
                                 (path ? "" : " (the library writes it at the end of each operation)"));
        return false;
    }
    reporter.summary(pathText(file), summaryText(decodeText(bytes)));
    return true;
}

void showPlaces(const std::optional<std::string>& libraryOption, const Library& loaded, Reporter& reporter) {
    std::vector<Place> places;
    std::error_code error;
    auto place = [&](const char* what, const fs::path& path, const std::string& problem, const char* missing) {
        Place entry;
        entry.what = what;
        if (path.empty()) {
            entry.note = problem;
        } else {
            entry.path = pathText(path);
            if (!fs::exists(path, error))
                entry.note = missing;
            entry.hostPath = hostSystemPath(path);
        }
        places.push_back(entry);
    };
    fs::path library = loaded.path();
    if (library.empty()) {
        const std::optional<fs::path> given =
            libraryOption ? std::optional<fs::path>(pathFromText(*libraryOption)) : std::nullopt;
        for (const fs::path& candidate : libraryCandidates(given)) {
            if (fs::is_regular_file(candidate, error)) {
                library = candidate;
                break;
            }
        }
    }
    place("library", library, std::string(libraryFileName()) + " not found", "missing");
    std::string problem;
    const fs::path folder = backendFolder(problem);
    place("backend", folder.empty() ? folder : folder / backendFileName(), problem, "not installed");
    problem.clear();
    place("Install.log", installLogFile(problem), problem, "not written yet");
    problem.clear();
    place("Summary.htm", summaryFile(problem), problem, "not written yet");
    reporter.places(places);
}

} // namespace wqimhost

namespace wqimhost {

StepResult performLog(Runner& runner, const Step& step) {
    return showLog(step.log, runner.reporter()) ? std::nullopt : std::optional<int>(kExitHost);
}

StepResult performSummary(Runner& runner, const Step& step) {
    return showSummary(step.log.path, runner.reporter()) ? std::nullopt : std::optional<int>(kExitHost);
}

StepResult performWhere(Runner& runner, const Step&) {
    std::string ignored;
    runner.loadLibrary(ignored);  // where the system finds it, when no candidate holds it
    showPlaces(runner.invocation().library, runner.library(), runner.reporter());
    return std::nullopt;
}

} // namespace wqimhost
