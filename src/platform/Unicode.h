// UTF-8 and UTF-16 transcoding with no dependency on the platform.
// Ill-formed input never fails: each ill-formed sequence (an unpaired
// surrogate, an invalid or truncated UTF-8 sequence) becomes U+FFFD.
#pragma once
#include <cstddef>
#include <string>

namespace wqim::unicode {

std::string utf16ToUtf8(const char16_t* text, std::size_t length);
std::u16string utf8ToUtf16(const char* text, std::size_t length);

inline std::string utf16ToUtf8(const std::u16string& text) {
    return utf16ToUtf8(text.data(), text.size());
}
inline std::u16string utf8ToUtf16(const std::string& text) {
    return utf8ToUtf16(text.data(), text.size());
}

// Length up to the first terminator.
std::size_t length(const char16_t* text);

} // namespace wqim::unicode
