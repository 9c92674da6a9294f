// Records that a close had to drop, since the log's lock was held elsewhere
// to the end, told in the log by the next writer that gets the lock: the
// closing writer leaves a note beside the log, and whoever opens the log or
// checks its size under the lock next (another process, or this one's next
// workflow) writes it as a record and removes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mira {

struct DroppedAtClose {
    int64_t records = 0;
    uint64_t sinceMs = 0;  // when the first of them was held, ms since 1970-01-01 UTC
    uint32_t process = 0;
};

// Beside the log at livePath; false when the note cannot be written.
bool leaveDropNote(const std::u16string& livePath, const DroppedAtClose& dropped);
// The notes left beside the log, removed as they are taken; a file of the
// notes' names that is not one is left alone. The caller holds the lock.
std::vector<DroppedAtClose> takeDropNotes(const std::u16string& livePath);
// What the log says of a note:
//   300 records of process 18012, held since 12/23/26 17:29:11:234, were
//   dropped at its close while the log's lock was held elsewhere
std::u16string dropNotice(const DroppedAtClose& dropped);

} // namespace mira
