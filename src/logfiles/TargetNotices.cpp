#include "logfiles/TargetNotices.h"

namespace mira {

bool TargetNotices::add(const std::u16string& notice) {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (!given_.insert(notice).second)
        return false;
    unwritten_.push_back(notice);
    pending_.store(true, std::memory_order_release);
    return true;
}

void TargetNotices::addOccurrence(const std::u16string& notice) {
    const std::lock_guard<std::mutex> guard(mutex_);
    unwritten_.push_back(notice);
    pending_.store(true, std::memory_order_release);
}

std::vector<std::u16string> TargetNotices::take() {
    const std::lock_guard<std::mutex> guard(mutex_);
    pending_.store(false, std::memory_order_release);
    std::vector<std::u16string> notices;
    notices.swap(unwritten_);
    return notices;
}

} // namespace mira
