// Text of the backend: the interface's 16-bit wide strings, without any of
// WQIM's own helpers (the backend stands on its own).
#pragma once
#include <cstdint>
#include <string>

#include "wqim.h"

#ifdef _WIN32
#define WQ(literal) L##literal
#else
#define WQ(literal) u##literal
#endif

namespace wqpim {

using Text = std::basic_string<wqim_char_t>;

inline Text textOf(const wqim_char_t* s) { return s ? Text(s) : Text(); }

Text fromUtf8(const std::string& utf8);
std::string toUtf8(const Text& text);
Text number(int64_t value);
// Escapes the five XML special characters for element content.
Text xmlEscaped(const Text& text);
// The content of the first <name>...</name> in text, trimmed; false if none.
bool elementText(const Text& text, const Text& name, Text& content);
// An environment variable as text; empty when unset.
Text environment(const char* name);

} // namespace wqpim
