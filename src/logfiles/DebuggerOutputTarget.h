// A file target whose finished lines go to the debugger output instead of
// the file. It still opens, creates, locks and rotates the file like a file
// target: the file's lock is what keeps its lines in step with the file's.
#pragma once
#include "logfiles/FileTarget.h"

namespace mira {

class DebuggerOutputTarget : public FileTarget {
public:
    using FileTarget::FileTarget;

    // Where the platform drops debugger output, a record is dropped before
    // it is locked or laid out; otherwise as in the file target.
    void write(const LogRecord& record) override;

    // Each line, then "\n"; where the platform can, both in one output
    // (platform/DebugOutput.h).
    void writeLine(const std::u16string& line) override;

    // Where the output goes; tests catch it. Null restores the debugger output.
    using Output = void (*)(const char16_t* text);
    static void setOutput(Output output);

protected:
    // Its notices reach the debugger output as its records.
    void tellDebugger(const std::u16string&) override {}
    // The debugger output is no file: a line that finds the lock held
    // elsewhere goes out at once, and none is kept.
    void holdLine(const std::u16string& line) override { writeLine(line); }
};

} // namespace mira
