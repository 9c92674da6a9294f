/*
 * Reads a target's threshold from the level switches once, at construction, and counts its
 * registrations under a lock.
 */
#include "logging/LogTarget.h"

#include "logging/LevelSwitches.h"

namespace mira {

LogTarget::LogTarget(std::u16string name, const std::u16string& switchName)
    : name_(std::move(name)), threshold_(readLevelSwitches(switchName)) {}

int32_t LogTarget::registrations() const {
    const std::lock_guard<std::mutex> guard(registrationLock_);
    return registrations_;
}

void LogTarget::addRegistration() {
    const std::lock_guard<std::mutex> guard(registrationLock_);
    ++registrations_;
}

bool LogTarget::removeRegistration() {
    const std::lock_guard<std::mutex> guard(registrationLock_);
    // Decrement and test share one lock, so of two threads removing the last two registrations
    // only one gets true.
    return --registrations_ == 0;
}

} // namespace mira
