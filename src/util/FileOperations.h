// Folder creation, file writing and deletion, file version numbers. Each
// reports success as a boolean and logs why it failed through the utility
// log sink ("FileUtils"); out-parameters stay unchanged on failure.
#pragma once
#include <string>

namespace wqim::FileUtils {

bool createDirectory(const std::u16string& path);
bool writeFile(const std::u16string& path, const std::u16string& text);
bool deleteFile(const std::u16string& path);
// Logs nothing.
bool getFileVersion(const std::u16string& path, std::u16string& version);

} // namespace wqim::FileUtils
