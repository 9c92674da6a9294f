// Machine-wide folders, identified by the classic shell folder numbers.
#pragma once
#include <string>

namespace wqim::platform {

enum KnownFolderId : int {
    kCommonAppData = 35,
    kProgramFiles = 38,
    kProgramFilesCommon = 43,
};

// The folder's path through its item identifier, falling back to the
// platform's default path when the identifier cannot be had. The path is
// returned as the platform reports it (a trailing separator included).
bool queryKnownFolder(int folderId, std::u16string& path);

// The folder's path through the older special-folder lookup; never creates it.
bool querySpecialFolder(int folderId, std::u16string& path);

// The user's temp folder, with its trailing separator, fewer than 260 units.
bool tempFolderPath(std::u16string& folder);

// The temp folder as the place of the level switches, whose presence
// raises a log's level for every process that reads them: on POSIX only a
// folder of this user that neither its group nor others may write (a shared
// /tmp given as TMPDIR is refused, and the refusal told once on the
// debugger output); on Windows the user's temp folder.
bool switchFolderPath(std::u16string& folder);

// Whether the folder is one the system gives the library, whose links (at it
// and above it) are the administrator's layout: on POSIX a known folder or
// the temp folder as reported here, trailing separators aside. Never on
// Windows, where every folder on the way to a log is checked.
bool isGivenFolder(const std::u16string& path);

} // namespace wqim::platform
