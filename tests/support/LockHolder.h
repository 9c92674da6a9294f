// Holds the lock of a log file on a thread of its own, as another process
// would, from its construction until it is told to let go.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace wqim::test {

class LockHolder {
public:
    explicit LockHolder(const std::u16string& logPath);
    ~LockHolder() { letGo(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void letGo();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool letGo_ = false;
    std::thread thread_;
};

} // namespace wqim::test
