#include "installlog/InstallLogFolder.h"

#include "platform/Files.h"
#include "platform/KnownFolders.h"
#include "platform/Paths.h"

namespace wqim {

bool setInstallLogFolder(mira::FileTarget& target, const char16_t* folder) {
    std::u16string path;
    if (folder && *folder) {
        path = folder;
    } else {
        // Without a temp folder the suite folder's name alone would be a
        // path relative to whatever the working folder is.
        if (!platform::tempFolderPath(path))
            return target.switchToFile({});
        path += platform::withNativeSeparators(u"SkylineSuite\\NSS");
        if (!platform::pathIsDirectory(path))
            platform::createDirectoryTree(path);
    }
    if (!platform::pathAppend(path, u"Install.log"))
        return target.switchToFile({});
    return target.switchToFile(path);
}

} // namespace wqim
