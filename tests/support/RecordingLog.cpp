/*
 * Collects the lines sent to a C callback in the recorder that was constructed last. The callback
 * finds it through a global pointer, expands the message and appends it under the recorder's
 * mutex; with no recorder the line is dropped. A recorder must outlive the calls that write to it,
 * since the mutex is its own.
 */
#include "RecordingLog.h"

#include <cstdarg>

#include "util/Format.h"
#include "util/HostText.h"

namespace wqim::test {
namespace {
RecordingLog* active = nullptr;

std::u16string text(const wqim_char_t* s) {
    return s ? std::u16string(u16Text(s)) : std::u16string();
}
} // namespace

int32_t WQIM_CDECL recordLine(int32_t level, const wqim_char_t* module, const wqim_char_t* component,
                              const wqim_char_t* extra1, const wqim_char_t* extra2, const wqim_char_t* format, ...) {
    va_list args;
    va_start(args, format);
    // Expanded before the lock is taken, because the arguments last only until va_end and other
    // threads need not wait for the formatting.
    LogLine line{level, text(module), text(component), text(extra1), text(extra2),
                 formatWideV(u16Text(format), args)};
    va_end(args);
    if (RecordingLog* log = active) {
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->lines_.push_back(std::move(line));
    }
    return 0;
}

RecordingLog::RecordingLog() { active = this; }
RecordingLog::~RecordingLog() {
    // A newer recorder stays in use when an older one goes first.
    if (active == this)
        active = nullptr;
}

HostLogCallback RecordingLog::callback() { return &recordLine; }

std::vector<LogLine> RecordingLog::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<LogLine> RecordingLog::linesContaining(const std::u16string& needle) const {
    std::vector<LogLine> found;
    // Searches the copy from lines(), which has released the mutex by then; holding it here as
    // well would deadlock.
    for (const LogLine& line : lines())
        if (line.message.find(needle) != std::u16string::npos)
            found.push_back(line);
    return found;
}

void RecordingLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

} // namespace wqim::test
