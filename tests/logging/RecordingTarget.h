// A log target that keeps every record it is given, with its message
// expanded, in a journal that several targets may share.
#pragma once
#include <cstdarg>
#include <string>
#include <vector>

#include "logging/LogTargetBase.h"

namespace mira::test {

struct Record {
    const LogTargetBase* target;
    bool narrow;
    LogLevel level;
    // Null pointers are kept apart from empty texts as "(null)".
    std::u16string process, source, module, component, tag1, tag2;
    std::u16string message;  // the format expanded, or taken as it is without arguments
    bool hadArguments;
    uint64_t timeMs;
    bool lock;
};

class RecordingTarget : public LogTargetBase {
public:
    explicit RecordingTarget(std::u16string channel, std::vector<Record>* journal = nullptr);

    bool openFile(FileHandle&) override { return true; }
    bool open() override;
    bool close() override;
    bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
               const char16_t* component, const char* tag1, const char* tag2, const char* format, va_list* args,
               uint64_t timeMs, bool lock) override;
    bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
               const char16_t* component, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
               va_list* args, uint64_t timeMs, bool lock) override;
    void writeEnvironmentHeader(LogLevel, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                const EnvironmentHeader*, bool) override {}

    std::vector<Record>& records() { return *journal_; }

    bool openResult = true;
    bool closeResult = true;
    int opens = 0;
    int closes = 0;

private:
    std::vector<Record> own_;
    std::vector<Record>* journal_;
};

} // namespace mira::test
