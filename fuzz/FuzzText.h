// Fuzzer input as UTF-16 text. Readable seeds are UTF-8; an input that starts
// with the UTF-16LE byte-order mark is taken as raw code units, so unpaired
// surrogates and any other unit sequence are reachable too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/Unicode.h"

namespace wqim::fuzz {

inline std::u16string toText(const uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < size; i += 2)
            units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        return units;
    }
    return unicode::utf8ToUtf16(reinterpret_cast<const char*>(data), size);
}

// The oracles re-parse what was built; a terminator inside a text cuts it
// on the way through the C interfaces, so those inputs are not judged.
inline bool judged(const std::u16string& text) { return text.find(u'\0') == std::u16string::npos; }

} // namespace wqim::fuzz
