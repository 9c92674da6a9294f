// The product's UI language as a language and region code ("en_US"): the
// suite's own preference in the user's registry, else a name derived from
// the system's UI language. Nothing is cached.
#pragma once
#include <cstdint>
#include <string>

namespace mira {

// "SSLangPref" under HKEY_CURRENT_USER\Software\Norvane\NLCID as stored, up
// to its first NUL, whatever text it holds; empty when it is missing, empty
// or unreadable. Where it is shown, its control characters must be made
// visible (appendShownValue).
std::u16string languagePreference();

// The preference when there is one, else the name for the system's UI
// language and the user's locale.
std::u16string uiLanguage();

// The name for a UI language and the user's locale (16-bit language
// identifiers). The user's sublanguage refines the UI language only when
// both name the same primary language.
std::u16string localeNameForLanguages(uint16_t uiLanguage, uint16_t userLanguage);

} // namespace mira
