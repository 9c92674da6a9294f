/*
 * Reads a log as a stream of records: bytes pass through decoder, splitter and reader, each
 * holding back its unfinished end until the next piece, so one stream serves one file, fed in
 * order and finished once.
 */
#include "LogFiles.h"

#include <system_error>

#include "System.h"

namespace wqimhost {

std::vector<fs::path> logFiles(const fs::path& live, bool withCopies) {
    std::vector<fs::path> files;
    if (withCopies)
        files = rotatedCopyFiles(live);
    std::error_code error;
    if (fs::is_regular_file(live, error))
        files.push_back(live);
    return files;
}

void RecordStream::feed(const std::string& bytes, std::vector<LogRecord>& records) {
    std::vector<std::string> lines;
    splitter_.feed(decoder_.feed(bytes.data(), bytes.size()), lines);
    for (const std::string& line : lines)
        reader_.line(line, records);
}

void RecordStream::finish(std::vector<LogRecord>& records) {
    std::vector<std::string> lines;
    // The decoder's leftover goes in before the splitter is finished, since it may belong to the
    // last unfinished line.
    splitter_.feed(decoder_.finish(), lines);
    splitter_.finish(lines);
    for (const std::string& line : lines)
        reader_.line(line, records);
    // No further record starts to complete the last one.
    reader_.flush(records);
}

bool readRecords(const fs::path& file, const std::function<void(LogRecord&)>& each) {
    constexpr std::size_t kPiece = 1 << 20;
    RecordStream stream;
    std::vector<LogRecord> records;
    std::string bytes;
    bool ok = true;
    for (std::uint64_t offset = 0;; offset += bytes.size()) {
        if (!readFileRange(file, offset, kPiece, bytes)) {
            // Leaves only the loop, so the records already read still reach the callback.
            ok = false;
            break;
        }
        if (bytes.empty())
            break;
        stream.feed(bytes, records);
        for (LogRecord& record : records)
            each(record);
        // Feeding appends; records kept here would be handed on twice.
        records.clear();
    }
    stream.finish(records);
    for (LogRecord& record : records)
        each(record);
    return ok;
}

} // namespace wqimhost
