/*
 * Lets threads sleep under a mutex they hold until wakeAll() is called; sleep() can also return
 * without a wake, so callers recheck their condition.
 */
#include "platform/Wakeup.h"

#include <condition_variable>
#include <mutex>

namespace wqim::platform {

struct Wakeup::State {
    std::mutex mutex;
    std::condition_variable woken;
};

Wakeup::Wakeup() : state_(new State) {}
Wakeup::~Wakeup() { delete state_; }

void Wakeup::lock() { state_->mutex.lock(); }
void Wakeup::unlock() { state_->mutex.unlock(); }

void Wakeup::sleep() {
    // The caller holds the mutex and goes on holding it.
    std::unique_lock<std::mutex> held(state_->mutex, std::adopt_lock);
    state_->woken.wait(held);
    held.release();
}

// Taking the mutex first waits out a thread between its check and its sleep, so the caller must
// not hold it.
void Wakeup::wakeAll() {
    { const std::lock_guard<std::mutex> guard(state_->mutex); }
    state_->woken.notify_all();
}

} // namespace wqim::platform
