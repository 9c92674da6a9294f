// The abstract log target: the settings and state every target has, and the
// operations the registry and the target itself call. The fields are open
// state of the target and of the registry that counts its registrations.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "logging/LogLevel.h"

namespace mira {

struct EnvironmentHeader;

enum class LogEncoding : int32_t { kUtf8 = 0, kUtf16LE = 1 };

// Handle of the platform's file layer; null when empty.
using FileHandle = void*;

class LogTargetBase {
public:
    LogTargetBase();

    // The operations keep this order: derived targets call them on
    // themselves so that further derived overrides take effect.
    virtual bool openFile(FileHandle& handle) = 0;
    virtual ~LogTargetBase();
    virtual bool open() = 0;
    virtual bool close() = 0;
    // timeMs: milliseconds since 1970-01-01 UTC, 0 for now. args null: the
    // format is the library's own text, written as it stands (its line
    // breaks kept, nothing masked); never a caller's. Context columns and
    // tags may be null.
    virtual bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
                       const char16_t* component, const char* tag1, const char* tag2, const char* format,
                       va_list* args, uint64_t timeMs, bool lock) = 0;
    virtual bool write(LogLevel level, const char16_t* process, const char16_t* source, const char16_t* module,
                       const char16_t* component, const char16_t* tag1, const char16_t* tag2,
                       const char16_t* format, va_list* args, uint64_t timeMs, bool lock) = 0;
    virtual void writeEnvironmentHeader(LogLevel level, const char16_t* process, const char16_t* source,
                                        const char16_t* module, const char16_t* component,
                                        const EnvironmentHeader* extra, bool lock) = 0;

    LogTargetBase(const LogTargetBase&) = delete;
    LogTargetBase& operator=(const LogTargetBase&) = delete;

    std::u16string name;               // channel the target is registered under
    std::u16string separator = u" | ";  // after every column of a line but the last
    std::u16string fileName = u"MIRA.log";
    std::u16string filePath;            // empty: the temporary folder plus fileName
    LogLevel threshold = kLevelInfo;
    FileHandle fileHandle = nullptr;
    bool fileUsable = true;
    bool opened = false;
    int32_t registrations = 0;          // guarded by registrationLock
    std::mutex registrationLock;
    LogEncoding encoding = LogEncoding::kUtf16LE;

protected:
    // Raises threshold when a level switch file is present. Runs once, at
    // construction, while fileName is still "MIRA.log".
    void readLevelSwitches();
};

} // namespace mira
