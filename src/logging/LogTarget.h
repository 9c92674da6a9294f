// Where records end up. The registry (LoggerRegistry.h) opens a target when
// it adds it, hands it every record of its channel and closes it when its
// last registration ends; the target decides by its threshold what it
// writes. Every target takes its threshold from the level switches
// (LevelSwitches.h) when it is made.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "logging/LogLevel.h"
#include "logging/LogRecord.h"

namespace mira {

class LogTarget {
public:
    virtual ~LogTarget() = default;
    LogTarget(const LogTarget&) = delete;
    LogTarget& operator=(const LogTarget&) = delete;

    // True when the target is ready to be registered.
    virtual bool open() = 0;
    virtual bool close() = 0;
    // One record of the target's channel. What cannot be written is dropped.
    virtual void write(const LogRecord& record) = 0;

    // The channel the registry registers the target under when it adds it.
    const std::u16string& name() const { return name_; }
    void setName(std::u16string name) { name_ = std::move(name); }

    // The lowest level written.
    LogLevel threshold() const { return threshold_; }
    bool passes(LogLevel level) const { return level >= threshold_; }

    // How many channels the registry has the target registered under.
    int32_t registrations() const;
    void addRegistration();
    // True when the registration removed was the last.
    bool removeRegistration();

protected:
    // switchName: the file name whose own level switches apply beside the
    // shared ones; none, only the shared ones.
    explicit LogTarget(std::u16string name, const std::u16string& switchName = {});
    // For tests, which raise or lower what a target writes.
    void setThreshold(LogLevel threshold) { threshold_ = threshold; }

private:
    std::u16string name_;
    LogLevel threshold_;
    mutable std::mutex registrationLock_;
    int32_t registrations_ = 0;  // guarded by registrationLock_
};

} // namespace mira
