// The forms in which a text can carry a credential, as one table: each form
// starts at an anchor character and names the stretch that a record shows as
// "****". The names stay visible, only the values are replaced.
//
//   <key ...>value</key>   also with a prefix (ns:key), blanks in either tag,
//                          nested, or never closed (masked to the end)
//   key="value" key='value' key=value key: value "key": "value"
//                          key := value, key => value; a bare value ends at
//                          a blank, ';', ',' or '&' (in a ';' list not at a
//                          blank); a quoted one at its own quote, also when
//                          the quotes are escaped (JSON in a JSON string)
//   scheme://user:value@   the user information of an address, to its last
//                          '@'; an address without one masks nothing and
//                          hides none of the forms after it
//   Authorization: Basic|Bearer|Digest value   also Proxy-Authorization; to the line end
//
// Every form is also found after markup escaping (&lt; &gt; &quot; &apos;
// &#34; &#39;) and after a JSON encoder's escaping (\u003c \u003e \u0022
// \u0027 \/). Names match in any ASCII letter case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mira {

// A formatted message is cut after this many UTF-16 units (a buffer of 4095).
constexpr std::size_t kMessageLimit = 4094;

// Names longer than this are never taken for a credential name.
constexpr std::size_t kLongestCredentialName = 32;

// A stretch [begin, end) of a text.
struct SecretSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What a form read at its anchor.
struct FormMatch {
    SecretSpan secret;          // empty when the form holds no value there
    std::size_t examined = 0;   // units the form looked at, to bound a hostile text's cost
};

// The names whose values are masked. Most words that stand before a ':' or
// a '=' are none of them, which the set tells from their length and first
// letter alone; a word is compared only with the names of its length.
class CredentialNames {
public:
    // Matched in any ASCII letter case; names longer than
    // kLongestCredentialName are left out.
    explicit CredentialNames(const std::vector<std::u16string>& names);
    // One of the names, also as the last part of a longer name after '_',
    // '-' or a capital letter (DB_PASSWORD, x-api-key, smtpPassword).
    bool contains(std::u16string_view name) const;

private:
    bool containsWhole(std::u16string_view name) const;

    std::vector<std::u16string> names_;                      // in lower case, shortest first
    std::size_t firstOfLength_[kLongestCredentialName + 2] = {};  // where the names of each length start
    uint64_t shapes_ = 0;  // one bit for each length and first letter of a name
};

// The credential names whose values a record masks, in every form above.
const CredentialNames& defaultCredentialKeys();

// '<', '&', '\\', '=', ':' and '-' can start a form.
inline bool isFormAnchor(char16_t c) {
    return c == u'<' || c == u'&' || c == u'\\' || c == u'=' || c == u':' || c == u'-' || c == u'/';
}

// The first form of the table that reads text[at] as its anchor; false when
// none does.
bool matchCredentialForm(std::u16string_view text, std::size_t at, const CredentialNames& names, FormMatch& match);

} // namespace mira
