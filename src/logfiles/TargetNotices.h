// What a target has to say about itself (a refused lock, a refused path)
// once, or each time it happens (records dropped): kept until the target's
// next record writes it into its log.
#pragma once
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mira {

class TargetNotices {
public:
    // False when the same notice was given before.
    bool add(const std::u16string& notice);
    // A notice of one occurrence, such as a count: kept even when the same
    // text was given before.
    void addOccurrence(const std::u16string& notice);
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    // The notices not yet written, oldest first; afterwards none is pending.
    std::vector<std::u16string> take();

private:
    std::mutex mutex_;
    std::set<std::u16string> given_;
    std::vector<std::u16string> unwritten_;
    std::atomic<bool> pending_{false};
};

} // namespace mira
