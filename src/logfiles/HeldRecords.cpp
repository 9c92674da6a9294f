/*
 * Collects finished records up to a byte limit and hands them over as one batch; text and counters
 * change under one mutex, so they match.
 */
#include "logfiles/HeldRecords.h"

namespace mira {

void HeldRecords::hold(const std::string& bytes) {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (dropped_ > 0 || bytes_.size() + bytes.size() > kLimitBytes) {
        ++dropped_;
        return;
    }
    bytes_ += bytes;
    ++records_;
}

HeldRecords::Taken HeldRecords::take() {
    Taken taken;
    const std::lock_guard<std::mutex> guard(mutex_);
    // The swap leaves bytes_ empty without copying the text.
    taken.bytes.swap(bytes_);
    taken.records = records_;
    taken.dropped = dropped_;
    records_ = 0;
    dropped_ = 0;
    return taken;
}

bool HeldRecords::empty() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    return records_ == 0 && dropped_ == 0;
}

} // namespace mira
