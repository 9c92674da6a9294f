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
// copy name: beside the live log, never taken for a copy;
// "<log>.rotation.tmp", or where something else is there
// "<log>.rotation.<n>.tmp" from 2 on, the first name that is free.
std::u16string temporaryCopyPath(const std::u16string& livePath);

// The temporary copies that rotations cut short left: each removed only
// when the live log still holds every byte of it, else given its copy
// name. What the library cannot have made there (a folder, a pipe, a link)
// and a file it cannot read are left alone: they do not hold up a rotation,
// which copies under another name.
void settleTemporaryCopy(const std::u16string& livePath);

// After a lock whose owner died holding it: its rotation finished or
// undone, what it left of a record cut off, the mark put back. True when
// the live log holds no record (or is not there yet, its rotation killed
// between its steps), so that the environment header is due.
bool repairAfterDeath(const std::u16string& livePath);

} // namespace mira
