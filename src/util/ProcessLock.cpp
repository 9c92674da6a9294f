#include "util/ProcessLock.h"

#include <chrono>

#include "platform/Spin.h"

namespace wqim {
namespace {

// Long enough to cover the records of a few threads ahead, short enough
// that a thread whose turn is far off gives its core away.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Built during static initialisation, before any export can be called.
[[maybe_unused]] ProcessLock* const processLock = &ProcessLock::instance();

} // namespace

ProcessLock& ProcessLock::instance() {
    static ProcessLock lock;
    return lock;
}

void ProcessLock::enter() {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
        ++depth_;
        return;
    }
    const uint32_t ticket = nextTicket_.fetch_add(1, std::memory_order_relaxed);
    if (serving_.load(std::memory_order_acquire) != ticket)
        waitForTurn(ticket);
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
}

void ProcessLock::waitForTurn(uint32_t ticket) {
    const auto spinUntil = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned i = 1; serving_.load(std::memory_order_acquire) != ticket; ++i) {
        platform::spinPause();
        if (i % 64 != 0 || std::chrono::steady_clock::now() < spinUntil)
            continue;
        // Counted before the last look at the number, and the releaser looks
        // at the count after moving the number on: one of them sees the other.
        std::unique_lock<std::mutex> lock(sleepMutex_);
        sleepers_.fetch_add(1);
        turn_.wait(lock, [&] { return serving_.load() == ticket; });
        sleepers_.fetch_sub(1);
        return;
    }
}

void ProcessLock::leave() {
    if (--depth_ > 0)
        return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    serving_.fetch_add(1);
    if (sleepers_.load() == 0)
        return;
    try {
        // Taking the mutex orders this wake-up after a sleeper's last look.
        { const std::lock_guard<std::mutex> lock(sleepMutex_); }
        turn_.notify_all();
    } catch (...) {
        // Only a broken mutex throws; nothing may leave a guard's destructor.
    }
}

} // namespace wqim
