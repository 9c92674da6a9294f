// The records of a target's threads written together (group commit). A
// thread that finds no turn at the file under way takes it: it writes every
// record queued by then, its own among them, in one go. The others wait
// for that turn to end and return once their own record has been through a
// turn; the oldest of those queued meanwhile takes the next one. So the
// file's order is the queue's, a thread's records keep their order, and a
// call returns only after its record's turn.
#pragma once
#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "logging/LogRecord.h"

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
        Batch batch = take();
        const Finish finish{*this, batch};
        turn(batch);
    }

private:
    enum State : int { kQueued, kLead, kDone };
    struct Finish {
        CommitQueue& queue;
        Batch& batch;
        ~Finish() { queue.finish(batch); }
    };
    // Queues the entries; true when this thread is to run the next turn.
    bool join(Entry* entries, std::size_t count);
    Batch take();
    // Ends a turn: its entries done, the next turn handed to the oldest
    // entry still queued.
    void finish(Batch& batch);

    std::mutex mutex_;
    std::condition_variable changed_;
    Batch queued_;
    Batch spare_;         // a batch's storage, kept for the next one
    bool turnUnderWay_ = false;
    int sleepers_ = 0;
};

} // namespace mira
