// Paths at the POSIX boundary are UTF-8.
#pragma once
#include <string>

#include "platform/Unicode.h"

namespace wqim::platform {

inline std::string narrowPath(const std::u16string& path) {
    return unicode::utf16ToUtf8(path);
}

} // namespace wqim::platform
