// The path operations that need no call of the platform's, the same on
// every platform.
#include "platform/Paths.h"

namespace wqim::platform {

bool getParentPath(std::u16string& path) {
    if (path.empty())
        return false;
    std::u16string parent = path;
    while (!parent.empty() && parent.back() == pathSeparator())
        parent.pop_back();
    if (!pathRemoveFileSpec(parent))
        return false;
    path = parent;
    return true;
}

bool pathExtension(const std::u16string& path, std::u16string& extension) {
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos)
        return false;
    extension = path.substr(dot);
    return true;
}

} // namespace wqim::platform
