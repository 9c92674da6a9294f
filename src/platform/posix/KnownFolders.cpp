/*
 * Resolves the folders the library works in to UTF-16 paths: machine-wide ones by id, the temp
 * folder, and a stricter one for switch files. The id lookups share one helper that takes an
 * environment variable or a fixed default, while the temp lookup falls back to a per-user folder
 * it may have to create. The switch folder is that temp folder after a further ownership and mode
 * check. Each lookup writes its output only when it returns true.
 */
#include "platform/KnownFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"
#include "platform/posix/FolderVariables.h"

namespace wqim::platform {
namespace {

// Machine-wide folders come from the environment, with FHS defaults; a value
// that cannot be taken as it is counts as unset.
bool folderFromEnvironment(int folderId, std::u16string& path) {
    const char* variable = nullptr;
    const char* fallback = nullptr;
    switch (folderId) {
    case kCommonAppData: variable = "WQIM_COMMON_APPDATA"; fallback = "/var/lib"; break;
    case kProgramFiles: variable = "WQIM_PROGRAM_FILES"; fallback = "/opt"; break;
    case kProgramFilesCommon: variable = "WQIM_PROGRAM_FILES_COMMON"; fallback = "/opt/common"; break;
    default: return false;
    }
    std::string folder;
    // A relative value such as "opt" is refused here and the default is used, so only an unknown
    // id makes the lookup fail.
    if (!folderVariable(variable, folder))
        folder = fallback;
    path = unicode::utf8ToUtf16(folder);
    return true;
}

std::u16string withoutTrailingSeparators(std::u16string path) {
    // The size test keeps the root: "/opt//" becomes "/opt", but "/" stays "/".
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

} // namespace

bool queryKnownFolder(int folderId, std::u16string& path) {
    return folderFromEnvironment(folderId, path);
}

bool querySpecialFolder(int folderId, std::u16string& path) {
    return folderFromEnvironment(folderId, path);
}

// TMPDIR, else a folder of the user's own: /tmp itself is shared, and a
// suite folder there could be any local user's.
bool tempFolderPath(std::u16string& folder) {
    std::string path;
    if (!folderVariable("TMPDIR", path)) {
        path = "/tmp/wqim-" + std::to_string(::getuid());
        if (!privateFolder(path)) {
            static std::atomic<bool> told{false};
            // The exchange lets one caller through, so the message appears once per process, while
            // later calls still check the folder again.
            if (!told.exchange(true))
                writeDebugOutput(unicode::utf8ToUtf16("WQIM: refusing the temp folder " + path +
                                                      ": it must be a folder of this user with mode 0700\n")
                                     .c_str());
            return false;
        }
    }
    std::u16string wide = unicode::utf8ToUtf16(path);
    // back() needs a non-empty string, which holds because both sources of path start with '/'.
    if (wide.back() != u'/')
        wide.push_back(u'/');
    if (wide.size() >= kMaxPath)
        return false;
    folder = wide;
    return true;
}

bool switchFolderPath(std::u16string& folder) {
    std::u16string temp;
    if (!tempFolderPath(temp))
        return false;
    // TMPDIR's links are the administrator's: the folder they lead to counts.
    const std::string path = unicode::utf16ToUtf8(temp);
    struct stat info {};
    // stat follows links, unlike the lstat in privateFolder. Others may read the folder but not
    // write it: mode 0755 passes, 0775 and 1777 do not.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        folder = temp;
        return true;
    }
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        writeDebugOutput(unicode::utf8ToUtf16("WQIM: refusing the temp folder " + path +
                                              " for switch files: it must be a folder of this user that nobody "
                                              "else may write; no level switch is read from it\n")
                             .c_str());
    return false;
}

bool isGivenFolder(const std::u16string& path) {
    const std::u16string folder = withoutTrailingSeparators(path);
    for (const int id : {kCommonAppData, kProgramFiles, kProgramFilesCommon}) {
        std::u16string given;
        // The comparison is textual: "/opt/" matches "/opt", but a link to the same folder does
        // not.
        if (folderFromEnvironment(id, given) && withoutTrailingSeparators(given) == folder)
            return true;
    }
    // Asking can create the per-user temp folder when TMPDIR is not usable.
    std::u16string temp;
    return tempFolderPath(temp) && withoutTrailingSeparators(temp) == folder;
}

} // namespace wqim::platform
