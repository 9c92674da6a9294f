#include "logging/LoggerRegistry.h"

#include <algorithm>
#include <string_view>

namespace mira {
namespace {

void countRegistration(LogTargetBase& target, int32_t change) {
    std::lock_guard<std::mutex> guard(target.registrationLock);
    target.registrations += change;
}

} // namespace

LoggerRegistry& LoggerRegistry::instance() {
    static LoggerRegistry registry;
    return registry;
}

bool LoggerRegistry::addTarget(LogTargetBase* target) {
    if (!target || !target->open())
        return false;
    auto entry = channels_.find(target->name);
    if (entry == channels_.end()) {
        countRegistration(*target, 1);
        channels_.emplace(target->name, std::vector<LogTargetBase*>{target});
        return true;
    }
    std::vector<LogTargetBase*>& targets = entry->second;
    if (std::find(targets.begin(), targets.end(), target) != targets.end())
        return true;
    countRegistration(*target, 1);
    targets.push_back(target);
    return true;
}

bool LoggerRegistry::removeTarget(LogTargetBase* target) {
    if (!target)
        return false;
    auto entry = channels_.find(target->name);
    if (entry == channels_.end())
        return true;
    std::vector<LogTargetBase*>& targets = entry->second;
    auto found = std::find(targets.begin(), targets.end(), target);
    if (found == targets.end())
        return false;
    bool lastRegistration = false;
    {
        std::lock_guard<std::mutex> guard(target->registrationLock);
        lastRegistration = --target->registrations == 0;
    }
    const bool result = lastRegistration ? target->close() : true;
    targets.erase(found);
    if (targets.empty())
        channels_.erase(entry);
    return result;
}

template <typename Char>
void LoggerRegistry::dispatchTo(const char16_t* channel, LogLevel level, const char16_t* process,
                                const char16_t* source, const char16_t* module, const char16_t* component,
                                const Char* tag1, const Char* tag2, const Char* format, va_list* args) {
    if (!channel)
        return;
    auto entry = channels_.find(std::u16string_view(channel));
    if (entry == channels_.end())
        return;
    for (LogTargetBase* target : entry->second) {
        // Each target reads the arguments from the start.
        va_list copy;
        if (args)
            va_copy(copy, *args);
        try {
            target->write(level, process, source, module, component, tag1, tag2, format, args ? &copy : nullptr,
                          0, true);
        } catch (...) {
            // A record that cannot be written is dropped; the next target still gets it.
        }
        if (args)
            va_end(copy);
    }
}

void LoggerRegistry::dispatch(const char16_t* channel, LogLevel level, const char16_t* process,
                              const char16_t* source, const char16_t* module, const char16_t* component,
                              const char16_t* tag1, const char16_t* tag2, const char16_t* format, va_list* args) {
    dispatchTo(channel, level, process, source, module, component, tag1, tag2, format, args);
}

void LoggerRegistry::dispatch(const char16_t* channel, LogLevel level, const char16_t* process,
                              const char16_t* source, const char16_t* module, const char16_t* component,
                              const char* tag1, const char* tag2, const char* format, va_list* args) {
    dispatchTo(channel, level, process, source, module, component, tag1, tag2, format, args);
}

} // namespace mira
