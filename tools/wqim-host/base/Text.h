// Text at the tool's edges: the library speaks UTF-16 (wqim_char_t), the
// tool prints UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "wqim.h"

namespace wqimhost {

using WideText = std::basic_string<wqim_char_t>;

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, std::size_t count);
std::string toUtf8(const WideText& text);
std::string toUtf8(const wqim_char_t* text);  // null gives ""

// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
WideText fromUtf8(const std::string& text);

void appendUtf8(std::string& out, uint32_t codePoint);

// Characters, not bytes, of UTF-8 text: what a terminal column counts.
std::size_t displayWidth(const std::string& utf8);
// The longest prefix of at most width characters.
std::string clipToWidth(const std::string& utf8, std::size_t width);

// UTF-8 text for a terminal: every control character it would obey (C0 but
// the tab and the line feeds between lines, DEL, C1) shown as \xHH, as the
// library writes them.
std::string terminalText(const std::string& utf8);

} // namespace wqimhost
