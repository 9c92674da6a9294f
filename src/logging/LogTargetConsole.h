// A file log target whose finished lines go to the debugger output instead
// of the file. It still opens, creates and locks the file like a file
// target: the file's lock is what keeps its lines in step with the file's.
#pragma once
#include "logging/LogTargetDefault.h"

namespace mira {

class LogTargetConsole : public LogTargetDefault {
public:
    // Where the platform drops debugger output, a record is dropped before
    // it is locked or laid out; otherwise as in the file target.
    bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
               const char16_t* component, const char* tag1, const char* tag2, const char* format, va_list* args,
               uint64_t timeMs, bool lock) override;
    bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
               const char16_t* component, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
               va_list* args, uint64_t timeMs, bool lock) override;

    // Each line, then "\n"; where the platform can, both in one output
    // (platform/DebugOutput.h).
    void writeLine(const std::u16string& line) override;
    // Converted from UTF-8; a line that cannot be converted sends only "\n".
    void writeLine(const std::string& line) override;

protected:
    // Its notices reach the debugger output as its records.
    void tellDebugger(const std::u16string&) override {}

public:
    // Where the output goes; tests catch it. Null restores the debugger output.
    using Output = void (*)(const char16_t* text);
    static void setOutput(Output output);
};

} // namespace mira
