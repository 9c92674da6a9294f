// The process's map from channel names to the log targets registered under
// them, in the order they were added. It owns no target and takes no lock:
// targets are added and removed only while nobody dispatches.
#pragma once
#include <cstdarg>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/LogTargetBase.h"

namespace mira {

class LoggerRegistry {
public:
    // Created on the first call, from whichever thread.
    static LoggerRegistry& instance();

    // A registry of its own, for code that must not share the process's.
    LoggerRegistry() = default;
    LoggerRegistry(const LoggerRegistry&) = delete;
    LoggerRegistry& operator=(const LoggerRegistry&) = delete;

    // Opens the target (every time) and registers it under its name once.
    bool addTarget(LogTargetBase* target);
    // Closes the target when its last registration ends; false when it was
    // not registered under an existing channel or closing failed.
    bool removeTarget(LogTargetBase* target);

    // Hands the record to every target of the channel, with time 0 and
    // locking requested. args may be null.
    void dispatch(const char16_t* channel, LogLevel level, const char16_t* process, const char16_t* source,
                  const char16_t* module, const char16_t* component, const char16_t* tag1, const char16_t* tag2,
                  const char16_t* format, va_list* args);
    void dispatch(const char16_t* channel, LogLevel level, const char16_t* process, const char16_t* source,
                  const char16_t* module, const char16_t* component, const char* tag1, const char* tag2,
                  const char* format, va_list* args);

private:
    template <typename Char>
    void dispatchTo(const char16_t* channel, LogLevel level, const char16_t* process, const char16_t* source,
                    const char16_t* module, const char16_t* component, const Char* tag1, const Char* tag2,
                    const Char* format, va_list* args);

    std::map<std::u16string, std::vector<LogTargetBase*>, std::less<>> channels_;
};

} // namespace mira
