#include "logging/CredentialForms.h"

#include <algorithm>

namespace mira {
namespace {

using Names = CredentialNames;
using Text = std::u16string_view;
constexpr std::size_t npos = Text::npos;

// How a tag is bracketed, as written, after markup escaping and in a JSON
// string whose encoder escapes markup.
struct Brackets {
    Text open;
    Text close;
};
constexpr Brackets kTagBrackets[] = {{u"<", u">"}, {u"&lt;", u"&gt;"}, {u"\\u003c", u"\\u003e"}};

// The quotes around a value, as written, after markup escaping and as a
// JSON escape.
constexpr Text kQuotes[] = {u"\"", u"'", u"&quot;", u"&#34;", u"&apos;", u"&#39;", u"\\u0022", u"\\u0027"};

// Headers whose value is a scheme followed by the credentials, and the schemes.
constexpr Text kHeaderNames[] = {u"authorization", u"proxy-authorization"};
constexpr Text kSchemes[] = {u"basic", u"bearer", u"digest"};

// A set of ASCII characters, looked up in one step.
class AsciiSet {
public:
    constexpr AsciiSet(Text members) {
        for (const char16_t c : members)
            bits_[c >> 6] |= uint64_t{1} << (c & 63);
    }
    constexpr bool has(char16_t c) const { return c < 128 && ((bits_[c >> 6] >> (c & 63)) & 1) != 0; }

private:
    uint64_t bits_[2] = {};
};

// Where a bare value ends, where an address does, and where the part of
// an address that may hold its user information does.
constexpr AsciiSet kBareValueEnds(u" \t\r\n;,&");
constexpr AsciiSet kAddressEnds(u" \t\r\n\"'<>");
constexpr AsciiSet kUserInformationEnds(u" \t\r\n\"'<>:@/?#");

// What may stand between a name and its value besides blanks: key := value,
// key => value.
bool isAssignmentMark(char16_t c) { return c == u'=' || c == u':' || c == u'>'; }

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
bool isLetter(char16_t c) { return lower(c) >= u'a' && lower(c) <= u'z'; }

// Letters, digits, '_' and '-', as a bitmap of ASCII.
constexpr uint64_t kNameCharsLow = uint64_t{0x03FF} << u'0' | uint64_t{1} << u'-';
constexpr uint64_t kNameCharsHigh = uint64_t{0x07FFFFFE} | uint64_t{0x07FFFFFE} << 32 | uint64_t{1} << (u'_' - 64);
bool isNameChar(char16_t c) {
    return c < 0x80 && (((c < 64 ? kNameCharsLow : kNameCharsHigh) >> (c & 63)) & 1) != 0;
}
bool isTagNameChar(char16_t c) { return isNameChar(c) || c == u'.' || c == u':'; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isSpace(char16_t c) { return isBlank(c) || c == u'\r' || c == u'\n'; }

std::size_t skip(Text text, std::size_t at, bool (*what)(char16_t)) {
    while (at < text.size() && what(text[at]))
        ++at;
    return at;
}

// Whether text holds word (in lower case) at position, in any ASCII letter case.
bool wordAt(Text text, std::size_t at, Text word) {
    if (at > text.size() || text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i])
            return false;
    }
    return true;
}

bool sameName(Text a, Text b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

template <typename List> bool inList(Text name, const List& list) {
    for (const auto& entry : list) {
        if (sameName(name, entry))
            return true;
    }
    return false;
}

uint64_t shapeBit(Text name) { return uint64_t{1} << ((name.size() * 7 + lower(name[0])) % 64); }

// Every quote mark starts with one of these and ends with one of these.
bool mayStartQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'&' || c == u'\\'; }
bool mayEndQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u';' || c == u'2' || c == u'7'; }

// A quote around a value: its mark, and the backslashes before the mark
// when the text sits inside a string of its own (JSON in a JSON string,
// \" at one depth, \\\" at the next).
struct Quote {
    Text mark;
    std::size_t escapes = 0;
    bool empty() const { return mark.empty(); }
    std::size_t size() const { return escapes + mark.size(); }
    // Whether the mark after a run of this many backslashes closes the
    // value: at each depth an escaped backslash doubles and an escaped
    // quote adds one, so a quote inside the value never matches.
    bool closesAfter(std::size_t run) const { return run >= escapes && (run - escapes) % (2 * escapes + 2) == 0; }
};

Text markAt(Text text, std::size_t at) {
    if (at >= text.size() || !mayStartQuote(text[at]))
        return {};
    for (const Text mark : kQuotes) {
        if (wordAt(text, at, mark))
            return mark;
    }
    return {};
}

std::size_t backslashesBefore(Text text, std::size_t end, std::size_t from = 0) {
    std::size_t run = 0;
    while (end - run > from && text[end - run - 1] == u'\\')
        ++run;
    return run;
}

Quote quoteAt(Text text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && text[i] == u'\\')
        ++i;
    if (const Text mark = markAt(text, i); !mark.empty())
        return {mark, i - at};
    // A mark that is itself an escape (\u0022) after the others.
    if (const Text mark = i > at ? markAt(text, i - 1) : Text(); !mark.empty())
        return {mark, i - 1 - at};
    return {};
}

Quote quoteBefore(Text text, std::size_t end) {
    if (end == 0 || !mayEndQuote(text[end - 1]))
        return {};
    for (const Text mark : kQuotes) {
        if (end >= mark.size() && wordAt(text, end - mark.size(), mark))
            return {mark, backslashesBefore(text, end - mark.size())};
    }
    return {};
}

std::size_t findFrom(Text text, Text spelling, std::size_t from) {
    for (std::size_t at = from; (at = text.find(spelling[0], at)) != npos; ++at) {
        if (wordAt(text, at, spelling))
            return at;
    }
    return npos;
}

// ---------------------------------------------------------------- elements

bool opensTag(Text text, std::size_t at) {
    for (const Brackets& brackets : kTagBrackets) {
        if (wordAt(text, at, brackets.open))
            return true;
    }
    return false;
}

struct Tag {
    bool closing = false;
    bool selfClosing = false;
    Text name;            // without its prefix
    std::size_t end = 0;  // after the closing bracket
};

// Where the tag's closing bracket at text[at] ends, 0 when there is none
// there. An escaped bracket may stand one depth further in (\\u003e).
std::size_t closingBracketEnd(Text text, std::size_t at, const Brackets& brackets) {
    if (brackets.close[0] == u'\\')
        at = skip(text, at, [](char16_t c) { return c == u'\\'; }) - (at < text.size() && text[at] == u'\\');
    return wordAt(text, at, brackets.close) ? at + brackets.close.size() : 0;
}

// The tag that opens at text[at]: blanks may stand around the name and
// attributes after it. False when the name is not one of a tag, or when the
// tag does not end before the next one starts.
bool readTag(Text text, std::size_t at, const Brackets& brackets, Tag& tag, std::size_t& examined) {
    std::size_t i = skip(text, at + brackets.open.size(), isBlank);
    if (i < text.size() && text[i] == u'/') {
        tag.closing = true;
        i = skip(text, i + 1, isBlank);
    }
    const std::size_t nameStart = i;
    i = skip(text, i, isTagNameChar);
    Text name = text.substr(nameStart, i - nameStart);
    if (const std::size_t colon = name.rfind(u':'); colon != npos)
        name = name.substr(colon + 1);
    if (name.empty() ||
        (i < text.size() && !isSpace(text[i]) && text[i] != u'/' && closingBracketEnd(text, i, brackets) == 0))
        return false;
    tag.name = name;
    for (; i < text.size(); ++i) {
        if (const std::size_t end = closingBracketEnd(text, i, brackets); end != 0) {
            tag.selfClosing = text[i - 1] == u'/';
            tag.end = end;
            examined += tag.end - at;
            return true;
        }
        const char16_t c = text[i];
        if (c == u'"' || c == u'\'') {
            const std::size_t quote = text.find(c, i + 1);
            if (quote == npos) {
                i = text.size();
                break;
            }
            i = quote;
        } else if (opensTag(text, i)) {
            break;
        }
    }
    examined += i - at;
    return false;
}

// <key ...>value</key>: the value runs to the closing tag that matches, as
// elements of one name nest; without one, to the end of the text.
bool matchElement(Text text, std::size_t at, const Names& names, FormMatch& match) {
    for (const Brackets& brackets : kTagBrackets) {
        if (!wordAt(text, at, brackets.open))
            continue;
        Tag tag;
        if (!readTag(text, at, brackets, tag, match.examined) || tag.closing || tag.selfClosing ||
            !names.contains(tag.name))
            return false;
        std::size_t depth = 1;
        std::size_t end = text.size();
        std::size_t from = tag.end;
        for (std::size_t i; depth > 0 && (i = findFrom(text, brackets.open, from)) != npos;) {
            match.examined += i - from;
            Tag inner;
            if (!readTag(text, i, brackets, inner, match.examined) || !sameName(inner.name, tag.name)) {
                from = i + 1;
                continue;
            }
            if (inner.closing && --depth == 0)
                end = brackets.open[0] == u'\\' ? i - backslashesBefore(text, i, tag.end) : i;
            else if (!inner.closing && !inner.selfClosing)
                ++depth;
            from = inner.end;
        }
        if (depth > 0)
            match.examined += text.size() - from;
        match.secret = {tag.end, end};
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- values

// A quoted value runs to its closing quote, one that no name character
// follows (so neither a quote inside the value nor a quote left open before
// it ends it early), a bare one to the next blank, ';', ',' or '&'; in a
// list of pairs that ';' separates (a connection string) a blank is part of
// the value.
bool readValue(Text text, std::size_t from, bool listed, FormMatch& match) {
    std::size_t start = skip(text, from, isSpace);
    start = skip(text, skip(text, start, isAssignmentMark), isSpace);
    const Quote quote = quoteAt(text, start);
    const std::size_t begin = start + quote.size();
    std::size_t end = text.size();
    std::size_t run = 0;  // backslashes just before text[i]
    for (std::size_t i = begin; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (quote.empty()) {
            if (kBareValueEnds.has(c) && !(listed && isBlank(c))) {
                end = i;
                break;
            }
            continue;
        }
        if (quote.closesAfter(run) && wordAt(text, i, quote.mark) &&
            (i + quote.mark.size() == text.size() || !isNameChar(text[i + quote.mark.size()]))) {
            end = i - quote.escapes;  // the backslashes before those are the value's
            break;
        }
        run = c == u'\\' ? run + 1 : 0;
    }
    match.examined += end - from;
    match.secret = {begin, end};
    return true;
}

// Authorization: <scheme> <credentials>, to the end of the line.
bool readSchemeValue(Text text, std::size_t from, FormMatch& match) {
    std::size_t i = skip(text, from, isBlank);
    i += quoteAt(text, i).size();
    const std::size_t schemeStart = i;
    i = skip(text, i, isLetter);
    match.examined += i - from;
    if (!inList(text.substr(schemeStart, i - schemeStart), kSchemes) || i == text.size() || !isBlank(text[i]))
        return true;
    const std::size_t begin = skip(text, i, isBlank);
    std::size_t end = begin;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    match.examined += end - i;
    match.secret = {begin, end};
    return true;
}

// Whether the name at begin is that of a tag, as in <user:password>.
bool namesTag(Text text, std::size_t begin) {
    if (begin > 0 && text[begin - 1] == u'/')
        --begin;
    for (const Brackets& brackets : kTagBrackets) {
        if (begin >= brackets.open.size() && wordAt(text, begin - brackets.open.size(), brackets.open))
            return true;
    }
    return false;
}

// The "//" after the ':' of an address at at, also as a JSON encoder may
// escape it ("\\/\\/"): its length, 0 when there is none.
std::size_t addressSlashesAt(Text text, std::size_t at) {
    if (at + 2 >= text.size() || (text[at + 1] != u'/' && text[at + 1] != u'\\'))
        return 0;
    if (wordAt(text, at + 1, u"//"))
        return 2;
    return wordAt(text, at + 1, u"\\/\\/") ? 4 : 0;
}

// Whether the name at begin is the user or the host of an address
// (scheme://user:..., scheme://...@host:port): its ':' assigns nothing.
bool namesAddressPart(Text text, std::size_t begin) {
    constexpr std::size_t kLongestAuthority = 512;
    const std::size_t from = begin > kLongestAuthority ? begin - kLongestAuthority : 0;
    std::size_t i = begin;
    while (i > from && (isNameChar(text[i - 1]) || text[i - 1] == u'.'))
        --i;
    if (i > from && text[i - 1] == u'@') {
        while (i > from && !kAddressEnds.has(text[i - 1]) && text[i - 1] != u'/')
            --i;
    }
    return (i >= 3 && text[i - 3] == u':' && addressSlashesAt(text, i - 3) == 2) ||
           (i >= 5 && text[i - 5] == u':' && addressSlashesAt(text, i - 5) == 4);
}

// The name that the '=' or ':' at at assigns to (blanks and a quote
// between them), from begin on; empty when it is longer than any
// credential name.
Text assignedName(Text text, std::size_t at, std::size_t& begin, FormMatch& match) {
    std::size_t end = at;
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    end -= quoteBefore(text, end).size();
    begin = end;
    while (begin > 0 && isNameChar(text[begin - 1]) && end - begin <= kLongestCredentialName)
        --begin;
    match.examined += at - begin;
    if (end - begin > kLongestCredentialName)
        return {};
    while (begin < end && text[begin] == u'-')
        ++begin;  // a switch: --password=...
    if (begin > 0 && text[begin - 1] == u'\\' && (wordAt(text, begin, u"u0022") || wordAt(text, begin, u"u0027")))
        begin += 5;  // the name's opening quote as a JSON escape
    return text.substr(begin, end - begin);
}

// key=value, key: value, key="value", "key": "value", the same escaped.
bool matchAssignment(Text text, std::size_t at, const Names& names, FormMatch& match) {
    std::size_t begin = 0;
    const Text name = assignedName(text, at, begin, match);
    if (name.empty())
        return false;
    const std::size_t end = begin + name.size();
    const bool header = inList(name, kHeaderNames);
    if ((!header && !names.contains(name)) ||
        (text[at] == u':' && end == at && (namesTag(text, begin) || namesAddressPart(text, begin))))
        return false;
    std::size_t before = begin;
    while (before > 0 && isBlank(text[before - 1]))
        --before;
    const bool listed = before > 0 && text[before - 1] == u';';
    return header ? readSchemeValue(text, at + 1, match) : readValue(text, at + 1, listed, match);
}

// The text of the element whose opening tag ends at text[at] ('>'), or of
// a "value" element that opens right there, to the next tag.
bool readElementText(Text text, std::size_t at, FormMatch& match) {
    std::size_t begin = at + 1;
    if (wordAt(text, begin, u"<value>"))
        begin += 7;
    const std::size_t end = std::min(text.find(u'<', begin), text.size());
    match.examined += end - at;
    match.secret = {begin, end};
    return end > begin;
}

// The fields that name the credential a pair holds; an installer's
// property is named by its Id.
bool isPairNameField(Text field) { return sameName(field, u"key") || sameName(field, u"name") || sameName(field, u"id"); }

// <add key="DbPassword" value="S3"/>, {"name": "DB_PASSWORD", "value": "S3"},
// <entry name="password">S3</entry>, <Property Id="PASSWORD" Value="S3"/>:
// a pair whose key, name or id field names a credential holds it in the
// value field after it, in the same element or object, or else as the
// element's text.
bool matchNamedPair(Text text, std::size_t at, const Names& names, FormMatch& match) {
    constexpr std::size_t kLongestPair = 256;
    std::size_t begin = 0;
    const Text field = assignedName(text, at, begin, match);
    if (!isPairNameField(field))
        return false;
    FormMatch named;
    readValue(text, at + 1, false, named);
    match.examined += named.examined;
    if (!names.contains(text.substr(named.secret.begin, named.secret.end - named.secret.begin)))
        return false;
    const std::size_t last = std::min(text.size(), named.secret.end + kLongestPair);
    for (std::size_t i = named.secret.end; i < last; ++i) {
        const char16_t c = text[i];
        if (c == u'>' && text[i - 1] != u'/')
            return readElementText(text, i, match);
        if (c == u'<' || c == u'>' || c == u'{' || c == u'}')
            break;
        if (c != u'=' && c != u':')
            continue;
        const Text next = assignedName(text, i, begin, match);
        if (sameName(next, u"value"))
            return readValue(text, i + 1, false, match);
        if (isPairNameField(next))
            break;
    }
    match.examined += last - named.secret.end;
    return false;
}

// --password S3, -pwd "S3 x", /password S3: a switch that names a
// credential, its value after a blank; none when a line end, another
// switch or nothing follows.
bool matchSwitch(Text text, std::size_t at, const Names& names, FormMatch& match) {
    if (at > 0 && !isBlank(text[at - 1]))
        return false;
    const char16_t mark = text[at];
    std::size_t begin = at + 1;
    if (mark == u'-' && begin < text.size() && text[begin] == u'-')
        ++begin;
    std::size_t end = begin;
    while (end < text.size() && isNameChar(text[end]) && end - begin <= kLongestCredentialName)
        ++end;
    match.examined += end - at;
    if (end == begin || end == text.size() || !isBlank(text[end]) || !names.contains(text.substr(begin, end - begin)))
        return false;
    const std::size_t value = skip(text, end, isBlank);
    if (value == text.size() || text[value] == mark || text[value] == u'\r' || text[value] == u'\n')
        return false;
    return readValue(text, value, false, match);
}

// scheme://user:password@host: the password, to the last "@" of the
// address, as a password may hold one. An address that no "@" completes
// masks nothing and leaves its text to the other forms; only a text cut
// inside the user information, which may have lost its "@", is masked from
// the ":" to its end.
bool matchUserInformation(Text text, std::size_t at, const Names&, FormMatch& match) {
    const std::size_t slashes = addressSlashesAt(text, at);
    if (at == 0 || !isNameChar(text[at - 1]) || slashes == 0)
        return false;
    std::size_t colon = at + 1 + slashes;
    while (colon < text.size() && !kUserInformationEnds.has(text[colon]))
        ++colon;
    match.examined += colon - at;
    if (colon == text.size() || text[colon] != u':')
        return false;
    // The address ends where the next one starts, too: each unit is read
    // for one address only.
    std::size_t lastAt = npos;
    std::size_t i = colon + 1;
    for (; i < text.size() && !kAddressEnds.has(text[i]) && !(text[i] == u':' && addressSlashesAt(text, i));
         ++i) {
        if (text[i] == u'@')
            lastAt = i;
    }
    match.examined += i - colon;
    if (lastAt != npos)
        match.secret = {colon + 1, lastAt};
    else if (i == text.size() && text.size() >= kMessageLimit)
        match.secret = {colon + 1, i};
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- the table

struct Form {
    char16_t anchor;
    bool (*match)(Text text, std::size_t at, const Names& names, FormMatch& match);
};

// Tried in this order; the first that matches reads the anchor.
constexpr Form kForms[] = {
    {u'<', matchElement},
    {u'&', matchElement},
    {u'\\', matchElement},
    {u':', matchUserInformation},
    {u':', matchAssignment},
    {u':', matchNamedPair},
    {u'=', matchAssignment},
    {u'=', matchNamedPair},
    {u'-', matchSwitch},
    {u'/', matchSwitch},
};

} // namespace

CredentialNames::CredentialNames(const std::vector<std::u16string>& names) {
    for (std::u16string name : names) {
        if (name.empty() || name.size() > kLongestCredentialName)
            continue;
        for (char16_t& c : name)
            c = lower(c);
        shapes_ |= shapeBit(name);
        names_.push_back(std::move(name));
    }
    std::stable_sort(names_.begin(), names_.end(),
                     [](const std::u16string& a, const std::u16string& b) { return a.size() < b.size(); });
    std::size_t at = 0;
    for (std::size_t length = 0; length <= kLongestCredentialName + 1; ++length) {
        while (at < names_.size() && names_[at].size() < length)
            ++at;
        firstOfLength_[length] = at;
    }
}

bool CredentialNames::containsWhole(std::u16string_view name) const {
    if (name.empty() || name.size() > kLongestCredentialName || (shapes_ & shapeBit(name)) == 0)
        return false;
    for (std::size_t i = firstOfLength_[name.size()]; i < firstOfLength_[name.size() + 1]; ++i) {
        if (wordAt(name, 0, names_[i]))
            return true;
    }
    return false;
}

// A name, or the part of a longer one that follows a '_' or a '-', or that
// starts with a capital after a small letter: DB_PASSWORD, x-api-key,
// smtpPassword.
bool CredentialNames::contains(std::u16string_view name) const {
    if (containsWhole(name))
        return true;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const bool after = name[i - 1] == u'_' || name[i - 1] == u'-';
        const bool capital = name[i] >= u'A' && name[i] <= u'Z' && name[i - 1] >= u'a' && name[i - 1] <= u'z';
        if ((after || capital) && containsWhole(name.substr(i)))
            return true;
    }
    return false;
}

bool matchCredentialForm(std::u16string_view text, std::size_t at, const CredentialNames& names,
                         FormMatch& match) {
    for (const Form& form : kForms) {
        if (form.anchor == text[at] && form.match(text, at, names, match))
            return true;
    }
    return false;
}

const CredentialNames& defaultCredentialKeys() {
    static const CredentialNames keys({
        u"proxyusername", u"proxy-user",    u"proxyuser",    u"user",          u"username",    u"proxy-password",
        u"proxypassword", u"password",      u"passwd",       u"pwd",           u"secret",      u"client_secret",
        u"clientsecret",  u"api_key",       u"apikey",       u"access_token",  u"accesstoken", u"refresh_token",
        u"refreshtoken",  u"private_key",   u"privatekey",   u"private-key",   u"api-key",     u"access-token",
        u"refresh-token", u"secret_key",    u"secretkey",    u"secret-key",    u"secret_access_key",
        u"secretaccesskey", u"secret-access-key"});
    return keys;
}

} // namespace mira
