/*
 * Builds the suite's folder paths by asking the platform layer for a base folder and appending a
 * fixed subfolder.
 */
#include "util/FolderPaths.h"

#include "platform/KnownFolders.h"
#include "platform/Paths.h"

namespace wqim::FileUtils {
namespace {

bool specialFolderWithSubfolder(int folderId, const char16_t* subfolder, std::u16string& path) {
    // The query fills a local string, so path changes only after success.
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
    // The found path comes back without one trailing separator, so the one that starts the
    // appended part is not doubled: "C:\Data\" is joined as "C:\Data" where the separator is a
    // backslash.
    getKnownFolderPath(platform::kCommonAppData, path);
    return path + platform::withNativeSeparators(u"\\Norvane");
}

bool getSuiteFolder(std::u16string& path) {
    return specialFolderWithSubfolder(platform::kProgramFiles, u"\\Norvane\\Norvane Skyline Suite", path);
}

bool getDesktopCommonFolder(std::u16string& path) {
    return specialFolderWithSubfolder(platform::kProgramFilesCommon, u"\\Norvane\\Norvane Desktop Common", path);
}

} // namespace wqim::FileUtils
