// A hint to the processor that the caller is spinning on a value another
// core will change: it saves power and lets a sibling thread of the core run.
#pragma once
#include <atomic>
#include <thread>

namespace wqim::platform {

inline void spinPause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// A lock around a few instructions' worth of work (a push onto a queue, a
// look at a pointer), which many threads take at once: a waiter spins, and
// yields its core only when the holder was stopped in between. A sleeping
// lock would put each waiter to sleep for longer than the work takes.
class SpinLock {
public:
    void lock() {
        for (unsigned spins = 0; flag_.exchange(true, std::memory_order_acquire);) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++spins < 1024) {
                    spinPause();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

} // namespace wqim::platform
