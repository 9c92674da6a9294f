// Fuzzer input as UTF-16 text. Readable seeds are UTF-8; an input that starts
// with the UTF-16LE byte-order mark is taken as raw code units, so unpaired
// surrogates and any other unit sequence are reachable too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Unicode.h"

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

// A text that element content can hold: no control character other than
// tab and line ends, no U+FFFE or U+FFFF. Unpaired surrogates count as
// carried, since they come out as U+FFFD. Text with anything else is left
// out of a document, never written into it.
inline bool xmlCharactersOnly(const std::u16string& text) {
    for (const char16_t c : text) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xFFFD);
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace wqim::fuzz
