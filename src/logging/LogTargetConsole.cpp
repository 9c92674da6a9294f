/*
 * Sends finished log lines to a process-wide output function instead of the log file. Both write
 * overloads first ask whether that output takes text, then leave formatting, masking and locking
 * to LogTargetDefault, whose writeRecord comes back through the virtual writeLine. UTF-8 lines are
 * widened and join the UTF-16 path.
 */
#include "logging/LogTargetConsole.h"

#include <atomic>

#include "platform/DebugOutput.h"
#include "util/StringUtils.h"

namespace mira {
namespace {

std::atomic<LogTargetConsole::Output> output{wqim::platform::writeDebugOutput};

// A replaced output always takes the lines.
bool outputTaken() {
    return output.load() != wqim::platform::writeDebugOutput || wqim::platform::debugOutputEnabled();
}

} // namespace

bool LogTargetConsole::write(LogLevel level, const char16_t* process, const char16_t* source,
                             const char16_t* module, const char16_t* component, const char* tag1, const char* tag2,
                             const char* format, va_list* args, uint64_t timeMs, bool lock) {
    // Leaving here touches neither args nor the lock, and a pending header or queued notice stays
    // pending for a later record.
    if (!outputTaken())
        return true;
    return LogTargetDefault::write(level, process, source, module, component, tag1, tag2, format, args, timeMs,
                                   lock);
}

bool LogTargetConsole::write(LogLevel level, const char16_t* process, const char16_t* source,
                             const char16_t* module, const char16_t* component, const char16_t* tag1,
                             const char16_t* tag2, const char16_t* format, va_list* args, uint64_t timeMs,
                             bool lock) {
    if (!outputTaken())
        return true;
    return LogTargetDefault::write(level, process, source, module, component, tag1, tag2, format, args, timeMs,
                                   lock);
}

void LogTargetConsole::setOutput(Output replacement) {
    output = replacement ? replacement : wqim::platform::writeDebugOutput;
}

// Bypasses appendRecord, so these lines do not count towards bytesSinceCheck.
void LogTargetConsole::writeLine(const std::u16string& line) {
    // Loaded once: a setOutput on another thread cannot split a line and its "\n" between two
    // outputs.
    const Output out = output.load();
    // The platform's own output takes the line and its end together, so
    // that a line it cannot take leaves no stray line end behind.
    if (out == wqim::platform::writeDebugOutput) {
        wqim::platform::writeDebugOutputLine(line.c_str());
        return;
    }
    out(line.c_str());
    out(u"\n");
}

void LogTargetConsole::writeLine(const std::string& line) {
    std::u16string wide;
    if (!wqim::StringUtils::convertUTF8ToNative(line.c_str(), wide))
        wide.clear();
    writeLine(wide);
}

} // namespace mira
