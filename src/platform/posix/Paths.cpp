/*
 * Path arithmetic on UTF-16 strings alone: nothing here asks the file system whether a path
 * exists. The functions that return bool edit their first argument in place, and leave it as it
 * was when they return false. They keep results shorter than kMaxPath, and the extension functions
 * share one rule for where an extension starts.
 */
#include "platform/Paths.h"

#include <algorithm>

namespace wqim::platform {

char16_t pathSeparator() { return u'/'; }

std::u16string withNativeSeparators(std::u16string path) {
    std::replace(path.begin(), path.end(), u'\\', u'/');
    return path;
}

bool pathAppend(std::u16string& base, const std::u16string& more) {
    if (base.empty() || more.empty() || base.size() >= kMaxPath)
        return false;
    std::u16string joined = base;
    while (joined.size() > 1 && joined.back() == u'/')
        joined.pop_back();
    // With base "/a//" and more "//b", start is 2 and the result "/a/b"; a more of slashes alone
    // adds nothing, giving "/a".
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
    if (path.empty() || path.size() >= kMaxPath)
        return false;
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) {
        path.clear();
        return true;
    }
    if (slash == 0) {
        if (path.size() == 1)
            return false;  // the root has nothing left to remove
        // The root keeps its slash: "/a" becomes "/", not an empty path.
        path.resize(1);
        return true;
    }
    path.resize(slash);
    return true;
}

namespace {

// A slash or space after a dot cancels it, so "a.b/c" and "a.b c" have no extension, while in
// "/x/.log" the whole name is one.
std::size_t extensionStart(const std::u16string& path) {
    std::size_t dot = std::u16string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == u'/' || path[i] == u' ')
            dot = std::u16string::npos;
        else if (path[i] == u'.')
            dot = i;
    }
    return dot;
}

} // namespace

bool pathRemoveExtension(std::u16string& path) {
    if (path.size() >= kMaxPath)
        return false;
    const std::size_t dot = extensionStart(path);
    if (dot != std::u16string::npos)
        path.resize(dot);
    return true;
}

bool pathAddExtension(std::u16string& path, const std::u16string& extension) {
    if (path.size() >= kMaxPath || extensionStart(path) != std::u16string::npos ||
        path.size() + extension.size() >= kMaxPath)
        return false;
    path += extension;
    return true;
}

bool pathRenameExtension(std::u16string& path, const std::u16string& extension) {
    if (path.size() >= kMaxPath)
        return false;
    std::u16string stem = path;
    pathRemoveExtension(stem);
    // Measured on the stem, so the old extension's length doesn't count.
    if (stem.size() + extension.size() >= kMaxPath)
        return false;
    path = stem + extension;
    return true;
}

std::u16string pathFileName(const std::u16string& path) {
    std::size_t start = 0;
    // Stopping before the last character keeps a trailing slash with its name: "/a/b/" gives "b/".
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i] == u'/' && path[i + 1] != u'/')
            start = i + 1;
    }
    return path.substr(start);
}

} // namespace wqim::platform
