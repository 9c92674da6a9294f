#include "platform/posix/FolderVariables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"
#include "platform/Unicode.h"

namespace wqim::platform {
namespace {

// Room for the longest path the library forms below a folder it is given:
// "/Norvane/Installer/.Summary.htm.<pid>.<n>.tmp" takes up to 57 units.
constexpr std::size_t kNamesBelow = 64;

} // namespace

bool folderVariable(const char* name, std::string& folder) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return false;
    const std::string text = value;
    // Ill-formed UTF-8 comes back from the round trip with U+FFFD in it.
    const std::u16string wide = unicode::utf8ToUtf16(text);
    if (unicode::utf16ToUtf8(wide) != text || wide.size() + kNamesBelow >= kMaxPath)
        return false;
    folder = text;
    return true;
}

bool privateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace wqim::platform
