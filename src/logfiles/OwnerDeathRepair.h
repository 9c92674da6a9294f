// What a writer that died holding the file's lock may have left, put right
// by the next owner before anything else is written: a rotation cut short,
// part of a record, a file made but not yet marked. Every writer opens the
// live log with the lock, and the rotation starts with the same settling of
// a temporary copy, so a death the lock does not tell is mended too. The
// caller holds the lock.
#pragma once
#include <string>

namespace mira {

// Where a rotation's copy is written until it is complete and takes its
// copy name: beside the live log, never taken for a copy.
std::u16string temporaryCopyPath(const std::u16string& livePath);

// A temporary copy that a rotation cut short left: removed while the live
// log still holds its records, else given its copy name.
void settleTemporaryCopy(const std::u16string& livePath);

// After a lock whose owner died holding it: its rotation finished or
// undone, what it left of a record cut off, the mark put back. True when
// the live log holds no record, so that the environment header is due.
bool repairAfterDeath(const std::u16string& livePath);

} // namespace mira
