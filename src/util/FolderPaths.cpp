#include "util/FolderPaths.h"

#include "platform/KnownFolders.h"
#include "platform/Paths.h"

namespace wqim::FileUtils {
namespace {

bool specialFolderWithSubfolder(int folderId, const char16_t* subfolder, std::u16string& path) {
    std::u16string folder;
    if (!platform::querySpecialFolder(folderId, folder))
        return false;
    path = folder + platform::withNativeSeparators(subfolder);
    return true;
}

} // namespace

bool getKnownFolderPath(int folderId, std::u16string& path) {
    std::u16string folder;
    const bool found = platform::queryKnownFolder(folderId, folder);
    if (found)
        path = folder;
    if (!path.empty() && path.back() == platform::pathSeparator())
        path.pop_back();
    return found;
}

std::u16string getMakerDataFolder() {
    std::u16string path;
    getKnownFolderPath(platform::kCommonAppData, path);
    return path + platform::withNativeSeparators(u"\\Norvane");
}

bool getSuiteFolder(std::u16string& path) {
    return specialFolderWithSubfolder(platform::kProgramFiles, u"\\Norvane\\Norvane Skyline Suite", path);
}

bool getDesktopCommonFolder(std::u16string& path) {
    return specialFolderWithSubfolder(platform::kProgramFilesCommon, u"\\Norvane\\Norvane Desktop Common", path);
}

bool getParentPath(std::u16string& path) {
    if (path.empty())
        return false;
    std::u16string parent = path;
    while (!parent.empty() && parent.back() == platform::pathSeparator())
        parent.pop_back();
    if (!platform::pathRemoveFileSpec(parent))
        return false;
    path = parent;
    return true;
}

bool appendToPath(std::u16string& base, const std::u16string& relative) {
    if (base.empty() || relative.empty())
        return false;
    return platform::pathAppend(base, relative);
}

} // namespace wqim::FileUtils
