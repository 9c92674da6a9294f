#include "platform/KnownFolders.h"

#include <cstdlib>

#include "platform/Unicode.h"

namespace wqim::platform {
namespace {

// Machine-wide folders come from the environment, with FHS defaults.
bool folderFromEnvironment(int folderId, std::u16string& path) {
    const char* variable = nullptr;
    const char* fallback = nullptr;
    switch (folderId) {
    case kCommonAppData: variable = "WQIM_COMMON_APPDATA"; fallback = "/var/lib"; break;
    case kProgramFiles: variable = "WQIM_PROGRAM_FILES"; fallback = "/opt"; break;
    case kProgramFilesCommon: variable = "WQIM_PROGRAM_FILES_COMMON"; fallback = "/opt/common"; break;
    default: return false;
    }
    const char* value = std::getenv(variable);
    const std::string text = value ? value : fallback;
    if (text.empty())
        return false;  // set but empty: the folder cannot be reported
    path = unicode::utf8ToUtf16(text);
    return true;
}

} // namespace

bool queryKnownFolder(int folderId, std::u16string& path) {
    return folderFromEnvironment(folderId, path);
}

bool querySpecialFolder(int folderId, std::u16string& path) {
    return folderFromEnvironment(folderId, path);
}

} // namespace wqim::platform
