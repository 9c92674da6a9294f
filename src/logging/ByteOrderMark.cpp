#include "logging/ByteOrderMark.h"

#include "platform/Files.h"

namespace mira {

bool writeByteOrderMark(FileHandle handle, LogEncoding encoding) {
    static const unsigned char kUtf16Mark[] = {0xFF, 0xFE};
    static const unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
    if (encoding == LogEncoding::kUtf16LE)
        return wqim::platform::writeFile(handle, kUtf16Mark, sizeof kUtf16Mark);
    return wqim::platform::writeFile(handle, kUtf8Mark, sizeof kUtf8Mark);
}

} // namespace mira
