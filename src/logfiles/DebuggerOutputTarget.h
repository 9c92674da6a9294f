// The debugger sink: the lines of its channel on the debugger output of the
// process. It owns no file, no lock and no rotation. Beside a file target
// (FileTarget::mirrorTo) its lines go out in the file target's turns, under
// the file's lock, so that a record waits for that lock once and the
// debugger sees the file's order; alone, each line goes out at once.
#pragma once
#include <atomic>
#include <string>
#include <string_view>

#include "logging/LogTarget.h"

namespace mira {

class DebuggerOutputTarget : public LogTarget {
public:
    explicit DebuggerOutputTarget(std::u16string channel = {});

    // Asks once whether the platform takes debugger output (on POSIX only
    // while WQIM_DEBUG_OUTPUT is set); where it does not, records are
    // dropped before anything is laid out or locked. Always true.
    bool open() override;
    bool close() override { return true; }
    void write(const LogRecord& record) override;

    // Whether a record of the level goes out.
    bool takes(LogLevel level) const;
    // Each line, then "\n"; where the platform can, both in one output
    // (platform/DebugOutput.h).
    void writeLine(std::u16string_view line) const;

    // Where the output goes; tests catch it, and a replaced output takes
    // every line. Null restores the debugger output.
    using Output = void (*)(const char16_t* text);
    static void setOutput(Output output);

private:
    bool platformTakes_ = false;
};

} // namespace mira
