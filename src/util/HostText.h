// The host's text type and the library's UTF-16 text are the same code
// units under two names (wchar_t on Windows, char16_t elsewhere).
#pragma once
#include <string>

#include "wqim.h"

namespace wqim {

inline const wqim_char_t* hostText(const char16_t* text) { return reinterpret_cast<const wqim_char_t*>(text); }
inline const wqim_char_t* hostText(const std::u16string& text) { return hostText(text.c_str()); }
inline const char16_t* u16Text(const wqim_char_t* text) { return reinterpret_cast<const char16_t*>(text); }

// A text the host or the backend may leave out, as empty text when it does.
inline std::u16string textOrEmpty(const wqim_char_t* text) {
    return text ? std::u16string(u16Text(text)) : std::u16string();
}

} // namespace wqim
