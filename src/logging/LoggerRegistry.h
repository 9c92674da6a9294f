// The process's map from channel names to the log targets registered under
// them, in the order they were added. It owns no target and takes no lock:
// targets are added and removed only while nobody dispatches.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logging/LogRecord.h"
#include "logging/LogTarget.h"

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
    bool addTarget(LogTarget* target);
    // Closes the target when its last registration ends; false when it was
    // not registered under an existing channel or closing failed.
    bool removeTarget(LogTarget* target);

    // Hands the record to every target of the channel, in the order they
    // were added; a channel without targets drops it.
    void dispatch(const char16_t* channel, const LogRecord& record);

private:
    std::map<std::u16string, std::vector<LogTarget*>, std::less<>> channels_;
};

} // namespace mira
