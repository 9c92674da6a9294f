// The removal of a log's old copies after a rotation: only files named
// exactly as its copies are, of any day but today and yesterday, and of
// those the ones beyond the copies made last kept beside the live log.
#pragma once
#include <string>

namespace mira {

// justMade: the copy the rotation that calls it has just made, which stays.
void removeOldLogs(const std::u16string& livePath, const std::u16string& justMade = {});

} // namespace mira
