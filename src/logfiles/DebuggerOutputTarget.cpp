#include "logfiles/DebuggerOutputTarget.h"

#include <atomic>

#include "platform/DebugOutput.h"

namespace mira {
namespace {

std::atomic<DebuggerOutputTarget::Output> output{wqim::platform::writeDebugOutput};

// A replaced output always takes the lines.
bool outputTaken() {
    return output.load() != wqim::platform::writeDebugOutput || wqim::platform::debugOutputEnabled();
}

} // namespace

void DebuggerOutputTarget::write(const LogRecord& record) {
    if (outputTaken())
        FileTarget::write(record);
}

void DebuggerOutputTarget::setOutput(Output replacement) {
    output = replacement ? replacement : wqim::platform::writeDebugOutput;
}

void DebuggerOutputTarget::writeLine(const std::u16string& line) {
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

} // namespace mira
