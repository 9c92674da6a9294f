#include "logfiles/CommitQueue.h"

#include <chrono>
#include <thread>

#include "platform/Spin.h"

namespace mira {
namespace {

// A turn takes a few microseconds: a waiter spins through it, then yields
// its core, and sleeps only through a long one (a rotation, a lock held
// elsewhere), since waking a sleeper costs as much as several records.
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr auto kYieldTime = std::chrono::milliseconds(2);

} // namespace

bool CommitQueue::join(Entry* entries, std::size_t count) {
    // Queued together, they go into one batch: the first tells of it.
    Entry& entry = entries[0];
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < count; ++i)
            queued_.push_back(&entries[i]);
        if (!turnUnderWay_) {
            turnUnderWay_ = true;
            return true;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    bool spinning = true;
    for (unsigned i = 1;; ++i) {
        const int state = entry.state_.load(std::memory_order_acquire);
        if (state != kQueued)
            return state == kLead;
        if (spinning) {
            wqim::platform::spinPause();
            if (i % 64 == 0 && std::chrono::steady_clock::now() - start >= kSpinTime)
                spinning = false;
            continue;
        }
        std::this_thread::yield();
        if (i % 16 == 0 && std::chrono::steady_clock::now() - start >= kYieldTime)
            break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    ++sleepers_;
    changed_.wait(lock, [&] { return entry.state_.load(std::memory_order_relaxed) != kQueued; });
    --sleepers_;
    return entry.state_.load(std::memory_order_relaxed) == kLead;
}

CommitQueue::Batch CommitQueue::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Batch batch;
    batch.swap(spare_);
    batch.swap(queued_);
    return batch;
}

void CommitQueue::finish(Batch& batch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Once done, an entry belongs to its thread again, which may be gone.
    for (Entry* entry : batch)
        entry->state_.store(kDone, std::memory_order_release);
    batch.clear();
    if (spare_.capacity() < batch.capacity())
        spare_.swap(batch);
    if (queued_.empty())
        turnUnderWay_ = false;
    else
        queued_.front()->state_.store(kLead, std::memory_order_release);
    if (sleepers_ > 0)
        changed_.notify_all();
}

} // namespace mira
