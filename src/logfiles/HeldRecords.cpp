/*
 * Gathers bytes in one string up to a bound, then only counts, until a take resets everything.
 */
#include "logfiles/HeldRecords.h"

namespace mira {

void HeldRecords::hold(std::string_view bytes, uint64_t timeMs) {
    if (empty())
        sinceMs_ = timeMs;
    // Filling the buffer to exactly 1048576 bytes still fits.
    if (dropped_ > 0 || bytes_.size() + bytes.size() > kLimitBytes) {
        ++dropped_;
        return;
    }
    bytes_ += bytes;
    ++records_;
}

HeldRecords::Taken HeldRecords::take() {
    Taken taken;
    // Swapping with the new, empty string also clears bytes_.
    taken.bytes.swap(bytes_);
    taken.records = records_;
    taken.dropped = dropped_;
    taken.sinceMs = sinceMs_;
    records_ = 0;
    dropped_ = 0;
    sinceMs_ = 0;
    return taken;
}

} // namespace mira
