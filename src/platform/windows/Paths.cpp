#include "platform/Paths.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

#include "platform/windows/WideText.h"

namespace wqim::platform {

char16_t pathSeparator() { return u'\\'; }

std::u16string withNativeSeparators(std::u16string path) { return path; }

bool pathAppend(std::u16string& base, const std::u16string& more) {
    // PathAppendW writes up to kMaxPath units; the buffer must hold them even
    // when the two inputs are short.
    std::vector<wchar_t> buffer(base.size() + more.size() + kMaxPath + 11, L'\0');
    std::copy(base.begin(), base.end(), buffer.begin());
    if (!PathAppendW(buffer.data(), wide(more)))
        return false;
    base = fromWide(buffer.data());
    return true;
}

bool pathRemoveFileSpec(std::u16string& path) {
    std::vector<wchar_t> buffer(path.begin(), path.end());
    buffer.push_back(L'\0');
    if (!PathRemoveFileSpecW(buffer.data()))
        return false;
    path = fromWide(buffer.data());
    return true;
}

} // namespace wqim::platform
