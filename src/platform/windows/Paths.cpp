#include "platform/Paths.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

#include "platform/windows/WideText.h"

namespace wqim::platform {

char16_t pathSeparator() { return u'\\'; }

std::u16string withNativeSeparators(std::u16string path) { return path; }

bool pathAppend(std::u16string& base, const std::u16string& more) {
    if (base.empty() || more.empty() || base.size() >= kMaxPath)
        return false;
    // PathAppendW writes up to kMaxPath units; the buffer must hold them even
    // when the two inputs are short.
    std::vector<wchar_t> buffer(base.size() + more.size() + kMaxPath + 11, L'\0');
    std::copy(base.begin(), base.end(), buffer.begin());
    if (!PathAppendW(buffer.data(), wide(more)))
        return false;
    base = fromWide(buffer.data());
    return true;
}

namespace {

// The shell's in-place functions write up to kMaxPath units, and some read
// past the terminator (Wine's PathRemoveFileSpecW after a drive's ":"): the
// buffer is zeros to its end.
template <typename Step>
bool inPlace(std::u16string& path, Step step) {
    if (path.size() >= kMaxPath)
        return false;
    std::vector<wchar_t> buffer(kMaxPath + 1, L'\0');
    std::copy(path.begin(), path.end(), buffer.begin());
    if (!step(buffer.data()))
        return false;
    path = fromWide(buffer.data());
    return true;
}

} // namespace

bool pathRemoveFileSpec(std::u16string& path) {
    return inPlace(path, [](wchar_t* buffer) { return PathRemoveFileSpecW(buffer) != FALSE; });
}

bool pathRemoveExtension(std::u16string& path) {
    return inPlace(path, [](wchar_t* buffer) {
        PathRemoveExtensionW(buffer);
        return true;
    });
}

bool pathAddExtension(std::u16string& path, const std::u16string& extension) {
    if (extension.empty()) {
        // The shell would add ".exe": nothing is added, which succeeds
        // exactly when the path has no extension.
        std::u16string stem = path;
        return pathRemoveExtension(stem) && stem == path;
    }
    if (extension.size() >= kMaxPath)
        return false;
    return inPlace(path, [&](wchar_t* buffer) { return PathAddExtensionW(buffer, wide(extension)) != FALSE; });
}

bool pathRenameExtension(std::u16string& path, const std::u16string& extension) {
    if (extension.size() >= kMaxPath)
        return false;
    return inPlace(path, [&](wchar_t* buffer) { return PathRenameExtensionW(buffer, wide(extension)) != FALSE; });
}

std::u16string pathFileName(const std::u16string& path) {
    return fromWide(PathFindFileNameW(wide(path)));
}

} // namespace wqim::platform
