// The process-wide lock that serialises writes into the install log.
//
// Threads get it in the order they asked for it: each takes a ticket and
// waits for its number, spinning for a short while (a record takes a few
// microseconds) before it sleeps. A lock that a releasing thread may take
// straight back lets one busy thread keep the others out for a hundred
// milliseconds. The holding thread may enter it again.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace wqim {

class ProcessLock {
public:
    static ProcessLock& instance();
    void enter();
    void leave();

private:
    ProcessLock() = default;
    void waitForTurn(uint32_t ticket);

    std::atomic<uint32_t> nextTicket_{0};
    std::atomic<uint32_t> serving_{0};
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0;  // touched by the owner only
    std::atomic<int> sleepers_{0};
    std::mutex sleepMutex_;
    std::condition_variable turn_;
};

// Holds the process lock for one scope; the holding thread may nest guards.
class ProcessLockGuard {
public:
    ProcessLockGuard() : lock_(ProcessLock::instance()) { lock_.enter(); }
    ~ProcessLockGuard() { lock_.leave(); }
    ProcessLockGuard(const ProcessLockGuard&) = delete;
    ProcessLockGuard& operator=(const ProcessLockGuard&) = delete;

private:
    ProcessLock& lock_;
};

} // namespace wqim
