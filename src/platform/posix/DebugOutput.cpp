#include "platform/DebugOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Unicode.h"

namespace wqim::platform {

bool debugOutputEnabled() {
    const char* enabled = std::getenv("WQIM_DEBUG_OUTPUT");
    return enabled && *enabled;
}

void writeDebugOutput(const char16_t* text) {
    if (!text || !debugOutputEnabled())
        return;
    const std::string utf8 = unicode::utf16ToUtf8(text);
    if (::write(STDERR_FILENO, utf8.data(), utf8.size()) < 0)
        return;  // nobody to tell
}

} // namespace wqim::platform
