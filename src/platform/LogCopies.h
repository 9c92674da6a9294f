// File calls of log rotation: copying a live log into its time-stamped copy
// and listing the copies beside it. On POSIX the destination is not locked
// against other openers (sharing modes do not exist), the listing matches
// the pattern with fnmatch ignoring case, as the Windows wildcard match
// does, and the user-locale comparison is the ordinal one.
#pragma once
#include <string>
#include <vector>

namespace wqim::platform {

// Streams the bytes of source into a new file at destination through a
// 4096-byte buffer. The source is opened shared for reading and writing; the
// destination is created (an existing file is never overwritten), unshared,
// and a link at its path is not followed. False when either cannot be opened
// or a read or write fails; a partial copy may then remain.
bool copyFileContent(const std::u16string& source, const std::u16string& destination);

// Names of the entries of a folder that match a wildcard pattern in the last
// component ("C:\Logs\Install*"), in the order the system returns them.
// False when the listing cannot start.
bool listMatchingEntries(const std::u16string& pattern, std::vector<std::u16string>& names);

// The user locale's case-sensitive comparison: <0, 0 or >0.
int compareUserText(const std::u16string& a, const std::u16string& b);

} // namespace wqim::platform
