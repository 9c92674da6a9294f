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

// Why a conversion of a terminated text failed.
enum class ConversionFailure { kNoInput, kNoMemory };
// Where a caller that tells of its failures hears of one.
using ConversionReport = void (*)(ConversionFailure failure);

// The conversions of terminated texts: the input is read up to its first
// terminator and the output replaced, never appended to. A missing input, or
// memory running out, fails with the output unchanged and is told to
// report, when one is given.
bool toUtf8(const char16_t* text, std::string& utf8, ConversionReport report = nullptr);
bool toUtf16(const char* text, std::u16string& utf16, ConversionReport report = nullptr);

} // namespace wqim::unicode
