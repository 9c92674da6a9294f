// The records of a target's threads written together (group commit). A
// thread that finds no turn at the file under way takes it: it writes every
// record queued by then, its own among them, in one go, and goes on with
// the records queued meanwhile for a few turns more. The others wait and
// return once their own record has been through a turn; then the oldest of
// those queued takes over. So the file's order is the queue's, a thread's
// records keep their order, and a call returns only after its record's turn.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "logging/LogRecord.h"
#include "platform/Spin.h"
#include "platform/Wakeup.h"

namespace mira {

class CommitQueue {
public:
    struct Entry {
        explicit Entry(const LogRecord* queued = nullptr) : record(queued) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        const LogRecord* record;  // null: the turn runs for its own sake (a close)
        bool written = false;     // the turn's outcome for this record

    private:
        friend class CommitQueue;
        std::atomic<int> state_{0};
    };
    using Batch = std::vector<Entry*>;

    // Returns once a turn has run with the entry in its batch: this
    // thread's own, or another's. turn(Batch&) runs one thread at a time.
    template <typename Turn> void commit(Entry& entry, Turn&& turn) { commit(&entry, 1, turn); }
    // The entries one after the other in the same turn: no other entry
    // comes between them.
    template <typename Turn> void commit(Entry* entries, std::size_t count, Turn&& turn) {
        if (count == 0 || !join(entries, count))
            return;
        for (int turns = 1;; ++turns) {
            Batch batch = take();
            // One turn in eight is timed: enough to tell short turns from long.
            const bool timing = (++turnsTaken_ & 7) == 0;
            const auto start = timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
            try {
                turn(batch);
            } catch (...) {
                finish(batch, false, turns == 1);
                throw;
            }
            if (timing)
                timed(std::chrono::steady_clock::now() - start);
            // The writer's own entry is in its first batch only.
            if (!finish(batch, turns < kTurnsPerWriter, turns == 1))
                return;
        }
    }

private:
    // A thread whose record is through writes on while records are queued,
    // up to this many turns in all: the file's state and the kernel's stay
    // on one core, and records queue up into larger batches meanwhile.
    // Then the oldest queued record's thread takes over, so that no call
    // waits long for others.
    static constexpr int kTurnsPerWriter = 16;
    enum State : int { kQueued, kLead, kDone };
    // Queues the entries; true when this thread is to run the next turn.
    bool join(Entry* entries, std::size_t count);
    Batch take();
    // Ends a turn: its entries done; true when the caller is to run the
    // next turn itself (mayGoOn, and records are queued), else the next
    // turn is handed to the oldest entry still queued.
    bool finish(Batch& batch, bool mayGoOn, bool ownInBatch);
    void wakeSleepers();
    // How long turns take, as a running mean.
    void timed(std::chrono::steady_clock::duration took) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
        const int64_t mean = turnNanoseconds_.load(std::memory_order_relaxed);
        turnNanoseconds_.store(mean + (ns - mean) / 4, std::memory_order_relaxed);
    }

    // The queue's state is a few instructions' work for every record of
    // every thread: spun for, never slept on.
    wqim::platform::SpinLock lock_;
    Batch queued_;
    std::atomic<std::size_t> queuedCount_{0};  // queued_.size(), for a writer that lingers
    Batch spare_;         // a batch's storage, kept for the next one
    bool turnUnderWay_ = false;
    // Only a long wait sleeps (a rotation, a lock held elsewhere), or every
    // wait where turns take long as a rule.
    wqim::platform::Wakeup wakeup_;
    std::atomic<int> sleepers_{0};
    std::atomic<int64_t> turnNanoseconds_{0};  // written by the thread whose turn it is
    unsigned turnsTaken_ = 0;                   // the same
};

} // namespace mira
