// Known folders, path joining and splitting, and file operations.
// Every operation reports success as a boolean; out-parameters stay
// unchanged on failure. Only the file operations log (through the utility
// log sink, "FileUtils").
#pragma once
#include <string>

namespace wqim::FileUtils {

// Known folders and paths. The folder identifiers are the platform's
// (see platform/KnownFolders.h).
bool getKnownFolderPath(int folderId, std::u16string& path);
bool getMakerDataFolder(std::u16string& path);
bool getSuiteFolder(std::u16string& path);
bool getDesktopCommonFolder(std::u16string& path);
bool getParentPath(std::u16string& path);
bool appendToPath(std::u16string& base, const std::u16string& relative);

// File operations.
bool createDirectory(const std::u16string& path);
bool writeFile(const std::u16string& path, const std::u16string& text);
bool deleteFile(const std::u16string& path);
bool getFileVersion(const std::u16string& path, std::u16string& version);

} // namespace wqim::FileUtils
