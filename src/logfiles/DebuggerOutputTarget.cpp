/*
 * Sends the records of one channel to the debugger output, either through write or, for a file
 * target that mirrors to it, through takes and then writeLine. The replacement output is one for
 * the process, so setOutput changes it for all these targets at once.
 */
#include "logfiles/DebuggerOutputTarget.h"

#include "logfiles/LogFile.h"
#include "platform/DebugOutput.h"

namespace mira {
namespace {

std::atomic<DebuggerOutputTarget::Output> replaced{nullptr};

} // namespace

// The switches of the name every file target starts with, as the debugger
// sink's records are the file's.
DebuggerOutputTarget::DebuggerOutputTarget(std::u16string channel)
    : LogTarget(std::move(channel), LogFile::kDefaultFileName),
      platformTakes_(wqim::platform::debugOutputEnabled()) {}

bool DebuggerOutputTarget::open() {
    platformTakes_ = wqim::platform::debugOutputEnabled();
    return true;
}

void DebuggerOutputTarget::setOutput(Output output) { replaced = output; }

bool DebuggerOutputTarget::takes(LogLevel level) const {
    return passes(level) && (platformTakes_ || replaced.load(std::memory_order_relaxed) != nullptr);
}

void DebuggerOutputTarget::write(const LogRecord& record) {
    if (takes(record.level()))
        writeLine(record.line());
}

void DebuggerOutputTarget::writeLine(std::u16string_view line) const {
    // Loaded once, so that a line and its newline reach the same function even when setOutput runs
    // in between.
    if (const Output output = replaced.load(std::memory_order_relaxed)) {
        output(std::u16string(line).c_str());
        output(u"\n");
        return;
    }
    wqim::platform::emitDebugOutputLine(line.data(), line.size());
}

} // namespace mira
