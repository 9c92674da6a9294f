/*
 * Keeps the lists of targets by channel name and hands each record to one list. Adding opens a
 * target and counts a registration; removing ends that registration and closes the target if it
 * was the last. A target's name must stay the same in between, since it is the lookup key both
 * times.
 */
#include "logging/LoggerRegistry.h"

#include <algorithm>
#include <string_view>

namespace mira {

LoggerRegistry& LoggerRegistry::instance() {
    static LoggerRegistry registry;
    return registry;
}

bool LoggerRegistry::addTarget(LogTarget* target) {
    if (!target || !target->open())
        return false;
    auto entry = channels_.find(target->name());
    if (entry == channels_.end()) {
        target->addRegistration();
        channels_.emplace(target->name(), std::vector<LogTarget*>{target});
        return true;
    }
    std::vector<LogTarget*>& targets = entry->second;
    // A target added twice is still listed once with one registration, so a single removeTarget
    // undoes both calls.
    if (std::find(targets.begin(), targets.end(), target) != targets.end())
        return true;
    target->addRegistration();
    targets.push_back(target);
    return true;
}

bool LoggerRegistry::removeTarget(LogTarget* target) {
    if (!target)
        return false;
    auto entry = channels_.find(target->name());
    if (entry == channels_.end())
        return true;
    std::vector<LogTarget*>& targets = entry->second;
    auto found = std::find(targets.begin(), targets.end(), target);
    if (found == targets.end())
        return false;
    const bool result = target->removeRegistration() ? target->close() : true;
    targets.erase(found);
    // No empty list is kept, so removing from a channel without targets takes the early return of
    // true above.
    if (targets.empty())
        channels_.erase(entry);
    return result;
}

void LoggerRegistry::dispatch(const char16_t* channel, const LogRecord& record) {
    if (!channel)
        return;
    // The map's transparent std::less<> lets a view be looked up without building a string.
    auto entry = channels_.find(std::u16string_view(channel));
    if (entry == channels_.end())
        return;
    for (LogTarget* target : entry->second)
        target->write(record);
}

} // namespace mira
