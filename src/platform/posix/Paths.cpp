#include "platform/Paths.h"

#include <algorithm>

namespace wqim::platform {

char16_t pathSeparator() { return u'/'; }

std::u16string withNativeSeparators(std::u16string path) {
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path;
}

bool pathAppend(std::u16string& base, const std::u16string& more) {
    std::u16string joined = base;
    while (joined.size() > 1 && joined.back() == u'/')
        joined.pop_back();
    std::size_t start = more.find_first_not_of(u'/');
    if (start == std::u16string::npos)
        start = more.size();
    if (!(joined.size() == 1 && joined[0] == u'/') && start < more.size())
        joined.push_back(u'/');
    joined.append(more, start, std::u16string::npos);
    if (joined.size() >= kMaxPath)
        return false;
    base = joined;
    return true;
}

bool pathRemoveFileSpec(std::u16string& path) {
    if (path.empty())
        return false;
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) {
        path.clear();
        return true;
    }
    if (slash == 0) {
        if (path.size() == 1)
            return false;  // the root has nothing left to remove
        path.resize(1);
        return true;
    }
    path.resize(slash);
    return true;
}

} // namespace wqim::platform
