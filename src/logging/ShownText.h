// What a record shows of the texts it is given, written in one pass.
//
// Caller text (what hosts, backends and the utility components pass) can
// never lay out a line of its own: every line break in a caller's message
// (CR LF, a lone CR, a lone LF) becomes CR LF followed by a tab, so a
// continuation line always starts with a tab, and one in a column (a tag, a
// component) shows as \x0D or \x0A, so a record's columns stay on its first
// line. In any text, an unpaired surrogate becomes U+FFFD and a control
// character other than tab, CR and LF (C0, DEL, C1) becomes \xHH. A caller's
// message is also masked (CredentialForms.h) and replaced by the token
// notice when it carries a signed token.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "logging/CredentialForms.h"

namespace mira {

// Replaces a whole message that carries a signed token.
extern const char16_t kTokenNotice[];

enum class TextOrigin {
    kCaller,   // passed in: line breaks folded, credentials masked, the token rule
    kLibrary,  // the library's own block (the summary record, header lines): its line breaks stay
};

enum class Shown {
    kText,         // the text, protected
    kTokenNotice,  // the token rule replaced it
};

// Appends the message as a record shows it.
Shown appendShownMessage(std::u16string& out, std::u16string_view message, TextOrigin origin,
                         const CredentialNames& credentialKeys);

// Appends a caller's column (a tag, a component; null: nothing): made
// visible and masked; a column that carries a signed token shows "****".
void appendShownColumn(std::u16string& out, const char16_t* column);

// Appends a value the library reports but did not choose (the user's
// language preference): every control character as \xHH, the tab too.
void appendShownValue(std::u16string& out, std::u16string_view value);

} // namespace mira
