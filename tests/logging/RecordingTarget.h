// A log target that keeps every record it is given, with its message
// expanded, in a journal that several targets may share.
#pragma once
#include <string>
#include <vector>

#include "logging/LogTarget.h"

namespace mira::test {

struct Record {
    const LogTarget* target;
    bool narrow;
    LogLevel level;
    // Null columns are kept apart from empty texts as "(null)".
    std::u16string process, source, module, component, tag1, tag2;
    std::u16string message;  // the format expanded, or taken as it is without arguments
    bool hadArguments;
    uint64_t timeMs;  // 0: the record takes the time it is written at
    bool lock;        // the registry's records are written under the target's lock
};

class RecordingTarget : public LogTarget {
public:
    explicit RecordingTarget(std::u16string channel, std::vector<Record>* journal = nullptr);

    bool open() override;
    bool close() override;
    void write(const LogRecord& record) override;

    std::vector<Record>& records() { return *journal_; }

    bool openResult = true;
    bool closeResult = true;
    bool opened = false;
    int opens = 0;
    int closes = 0;

private:
    std::vector<Record> own_;
    std::vector<Record>* journal_;
};

} // namespace mira::test
