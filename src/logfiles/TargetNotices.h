// What a file target has to say about itself (a refused lock, a refused
// path) once, or each time it happens (records dropped): said at once on
// the debugger output, and kept until the target's next turn writes it into
// its log as a record of its own.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mira {

class TargetNotices {
public:
    // Where a notice is said at once; the platform's debugger output, as
    // "WQIM: <notice>", unless a test catches it.
    using Output = std::function<void(const std::u16string& notice)>;
    void setOutput(Output output) { output_ = std::move(output); }

    // Said once: a notice given before is neither said nor kept again.
    void tell(const std::u16string& notice);
    // A notice of one occurrence, such as a count: said and kept even when
    // the same text was given before.
    void tellOccurrence(const std::u16string& notice);
    // A notice for the log alone, said on the debugger output before.
    void keep(const std::u16string& notice);
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    // The notices not yet written, oldest first; afterwards none is pending.
    std::vector<std::u16string> take();

private:
    void say(const std::u16string& notice) const;

    Output output_;
    std::mutex mutex_;
    std::set<std::u16string> given_;
    std::vector<std::u16string> unwritten_;
    std::atomic<bool> pending_{false};
};

} // namespace mira
