// The machine-wide folders of the suite. None of these logs; out-parameters
// stay unchanged on failure. Paths are joined and taken apart by
// platform/Paths.h.
#pragma once
#include <string>

namespace wqim::FileUtils {

// The folder identifiers are the platform's (see platform/KnownFolders.h).
bool getKnownFolderPath(int folderId, std::u16string& path);
// The common application-data folder joined with "\Norvane"; only the
// joined part when that folder cannot be found.
std::u16string getMakerDataFolder();
bool getSuiteFolder(std::u16string& path);
bool getDesktopCommonFolder(std::u16string& path);

} // namespace wqim::FileUtils
