/*
 * tell() and tellOccurrence() queue a notice, then say it; take() empties the queue under the same
 * mutex.
 */
#include "logfiles/TargetNotices.h"

#include "platform/DebugOutput.h"

namespace mira {

void TargetNotices::say(const std::u16string& notice) const {
    if (output_)
        output_(notice);
    else
        wqim::platform::writeDebugOutput((u"WQIM: " + notice + u"\n").c_str());
}

void TargetNotices::tell(const std::u16string& notice) {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (!given_.insert(notice).second)
            return;
        unwritten_.push_back(notice);
        pending_.store(true, std::memory_order_release);
    }
    // Called with the mutex released, so an output that itself gives a notice does not deadlock.
    say(notice);
}

void TargetNotices::tellOccurrence(const std::u16string& notice) {
    keep(notice);
    say(notice);
}

void TargetNotices::keep(const std::u16string& notice) {
    const std::lock_guard<std::mutex> guard(mutex_);
    unwritten_.push_back(notice);
    pending_.store(true, std::memory_order_release);
}

std::vector<std::u16string> TargetNotices::take() {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Cleared under the mutex that also guards setting it, so a notice queued later raises the
    // flag again.
    pending_.store(false, std::memory_order_release);
    std::vector<std::u16string> notices;
    notices.swap(unwritten_);
    return notices;
}

} // namespace mira
