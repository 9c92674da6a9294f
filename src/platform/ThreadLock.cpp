#include "platform/ThreadLock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Spin.h"

namespace wqim::platform {
namespace {

// Long enough to cover the records of a few threads ahead. Then a waiter
// yields its core while it waits, and only a long wait (a rotation, a
// record slowed down by the system) sleeps: waking a sleeper costs as much
// as several records, and everyone behind it waits meanwhile.
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr auto kYieldTime = std::chrono::milliseconds(2);

} // namespace

struct ThreadLock::State {
    std::atomic<uint32_t> nextTicket{0};
    std::atomic<uint32_t> serving{0};
    std::atomic<std::thread::id> owner{};
    unsigned depth = 0;  // touched by the owner only
    std::atomic<int> sleepers{0};
    std::mutex sleepMutex;
    std::condition_variable turn;

    void waitForTurn(uint32_t ticket);
};

ThreadLock::ThreadLock() : state_(new State) {}

ThreadLock::~ThreadLock() { delete state_; }

void ThreadLock::enter() {
    State& s = *state_;
    const std::thread::id me = std::this_thread::get_id();
    if (s.owner.load(std::memory_order_relaxed) == me) {
        ++s.depth;
        return;
    }
    const uint32_t ticket = s.nextTicket.fetch_add(1, std::memory_order_relaxed);
    if (s.serving.load(std::memory_order_acquire) != ticket)
        s.waitForTurn(ticket);
    s.owner.store(me, std::memory_order_relaxed);
    s.depth = 1;
}

void ThreadLock::State::waitForTurn(uint32_t ticket) {
    const auto start = std::chrono::steady_clock::now();
    bool spinning = true;
    for (unsigned i = 1; serving.load(std::memory_order_acquire) != ticket; ++i) {
        if (spinning) {
            spinPause();
            if (i % 64 == 0 && std::chrono::steady_clock::now() - start >= kSpinTime)
                spinning = false;
            continue;
        }
        std::this_thread::yield();
        if (i % 16 != 0 || std::chrono::steady_clock::now() - start < kYieldTime)
            continue;
        // Counted before the last look at the number, and the releaser looks
        // at the count after moving the number on: one of them sees the other.
        std::unique_lock<std::mutex> lock(sleepMutex);
        sleepers.fetch_add(1);
        turn.wait(lock, [&] { return serving.load() == ticket; });
        sleepers.fetch_sub(1);
        return;
    }
}

void ThreadLock::leave() {
    State& s = *state_;
    if (--s.depth > 0)
        return;
    s.owner.store(std::thread::id(), std::memory_order_relaxed);
    s.serving.fetch_add(1);
    if (s.sleepers.load() == 0)
        return;
    try {
        // Taking the mutex orders this wake-up after a sleeper's last look.
        { const std::lock_guard<std::mutex> lock(s.sleepMutex); }
        s.turn.notify_all();
    } catch (...) {
        // Only a broken mutex throws; nothing may leave a guard's destructor.
    }
}

} // namespace wqim::platform
