#include "logfiles/CommitQueue.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace mira {
namespace {

// A turn takes a few microseconds: a waiter spins through it, then yields
// its core, and sleeps only through a long one (a rotation, a lock held
// elsewhere), since waking a sleeper costs as much as several records.
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr auto kYieldTime = std::chrono::milliseconds(2);
// About the time a thread takes to lay out its next record.
constexpr auto kLinger = std::chrono::microseconds(5);
// Where turns take longer than this as a rule (system calls of many
// microseconds, as under Wine), a waiter that spins or yields only takes a
// core from the writer and the system: it sleeps at once.
constexpr int64_t kLongTurnNanoseconds = 20000;

} // namespace

bool CommitQueue::join(Entry* entries, std::size_t count) {
    // Queued together, they go into one batch: the first tells of it.
    Entry& entry = entries[0];
    {
        const std::lock_guard<wqim::platform::SpinLock> guard(lock_);
        for (std::size_t i = 0; i < count; ++i)
            queued_.push_back(&entries[i]);
        queuedCount_.store(queued_.size(), std::memory_order_release);
        if (!turnUnderWay_) {
            turnUnderWay_ = true;
            return true;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const bool longTurns = turnNanoseconds_.load(std::memory_order_relaxed) > kLongTurnNanoseconds;
    bool spinning = true;
    for (unsigned i = 1; !longTurns; ++i) {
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
    // Counted before the last look at the state, and a turn's end looks at
    // the count after it sets the states: one of them sees the other.
    sleepers_.fetch_add(1);
    wakeup_.waitUntil([&] { return entry.state_.load() != kQueued; });
    sleepers_.fetch_sub(1);
    return entry.state_.load() == kLead;
}

CommitQueue::Batch CommitQueue::take() {
    const std::lock_guard<wqim::platform::SpinLock> guard(lock_);
    Batch batch;
    batch.swap(spare_);
    batch.swap(queued_);
    queuedCount_.store(0, std::memory_order_release);
    return batch;
}

void CommitQueue::wakeSleepers() {
    if (sleepers_.load() != 0)
        wakeup_.wakeAll();
}

bool CommitQueue::finish(Batch& batch, bool mayGoOn, bool ownInBatch) {
    // Entries of other threads than the writer's: those threads come back.
    const std::size_t others = batch.size() - (ownInBatch ? 1 : 0);
    bool ended = false;
    {
        const std::lock_guard<wqim::platform::SpinLock> guard(lock_);
        // Once done, an entry belongs to its thread again, which may be gone.
        for (Entry* entry : batch)
            entry->state_.store(kDone);
        batch.clear();
        if (spare_.capacity() < batch.capacity())
            spare_.swap(batch);
        if (queued_.empty() && others == 0) {
            turnUnderWay_ = false;
            ended = true;
        }
    }
    wakeSleepers();
    if (ended)
        return false;
    if (others > 0) {
        // The threads just released are laying out their next records: the
        // turn stays under way for as long as that takes, so that they join
        // the next batch instead of each starting a turn of its own.
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 1; queuedCount_.load(std::memory_order_acquire) < others; ++i) {
            wqim::platform::spinPause();
            if (i % 16 == 0 && std::chrono::steady_clock::now() - start >= kLinger)
                break;
        }
    }
    {
        // The turn is still this thread's to end or hand on.
        const std::lock_guard<wqim::platform::SpinLock> guard(lock_);
        if (queued_.empty()) {
            turnUnderWay_ = false;
            return false;
        }
        if (mayGoOn)
            return true;
        queued_.front()->state_.store(kLead);
    }
    // The thread taking over may have gone to sleep.
    wakeSleepers();
    return false;
}

} // namespace mira
