#include "logging/CredentialForms.h"

#include <algorithm>

namespace mira {
namespace {

using Names = CredentialNames;
using Text = std::u16string_view;
constexpr std::size_t npos = Text::npos;

// How a tag is bracketed, as written and after markup escaping.
struct Brackets {
    Text open;
    Text close;
};
constexpr Brackets kTagBrackets[] = {{u"<", u">"}, {u"&lt;", u"&gt;"}};

// The quotes around a value, as written and after markup escaping.
constexpr Text kQuotes[] = {u"\"", u"'", u"&quot;", u"&#34;", u"&apos;", u"&#39;"};

// Headers whose value is a scheme followed by the credentials, and the schemes.
constexpr Text kHeaderNames[] = {u"authorization", u"proxy-authorization"};
constexpr Text kSchemes[] = {u"basic", u"bearer", u"digest"};

// Where a bare value ends, and where the user information of an address does.
constexpr Text kBareValueEnds = u" \t\r\n;,&";
constexpr Text kUserInfoEnds = u"@/?#\\ \t\r\n\"'<>";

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

// Every quote starts with one of these and ends with one of these.
bool mayStartQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'&'; }
bool mayEndQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u';'; }

Text quoteAt(Text text, std::size_t at) {
    if (at >= text.size() || !mayStartQuote(text[at]))
        return {};
    for (const Text quote : kQuotes) {
        if (wordAt(text, at, quote))
            return quote;
    }
    return {};
}

Text quoteBefore(Text text, std::size_t end) {
    if (end == 0 || !mayEndQuote(text[end - 1]))
        return {};
    for (const Text quote : kQuotes) {
        if (end >= quote.size() && wordAt(text, end - quote.size(), quote))
            return quote;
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

struct Tag {
    bool closing = false;
    bool selfClosing = false;
    Text name;            // without its prefix
    std::size_t end = 0;  // after the closing bracket
};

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
    if (name.empty() || (i < text.size() && !isSpace(text[i]) && text[i] != u'/' && !wordAt(text, i, brackets.close)))
        return false;
    tag.name = name;
    for (; i < text.size(); ++i) {
        if (wordAt(text, i, brackets.close)) {
            tag.selfClosing = text[i - 1] == u'/';
            tag.end = i + brackets.close.size();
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
        } else if (c == u'<' || wordAt(text, i, u"&lt;")) {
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
                end = i;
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
// it ends it early), a bare one to the next blank, ';', ',' or '&'.
bool readValue(Text text, std::size_t from, FormMatch& match) {
    const std::size_t start = skip(text, from, isSpace);
    const Text quote = quoteAt(text, start);
    const std::size_t begin = start + quote.size();
    std::size_t end = text.size();
    for (std::size_t i = begin; i < text.size(); ++i) {
        if (quote.empty()) {
            if (kBareValueEnds.find(text[i]) != npos) {
                end = i;
                break;
            }
        } else if (text[i] == u'\\' && quote.size() == 1) {
            ++i;
        } else if (wordAt(text, i, quote) &&
                   (i + quote.size() == text.size() || !isNameChar(text[i + quote.size()]))) {
            end = i;
            break;
        }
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
    return (begin >= 1 && text[begin - 1] == u'<') || (begin >= 4 && wordAt(text, begin - 4, u"&lt;"));
}

// key=value, key: value, key="value", "key": "value", the same escaped.
bool matchAssignment(Text text, std::size_t at, const Names& names, FormMatch& match) {
    std::size_t end = at;
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    end -= quoteBefore(text, end).size();
    std::size_t begin = end;
    while (begin > 0 && isNameChar(text[begin - 1]) && end - begin <= kLongestCredentialName)
        --begin;
    match.examined += at - begin;
    if (end - begin > kLongestCredentialName)
        return false;
    while (begin < end && text[begin] == u'-')
        ++begin;  // a switch: --password=...
    const Text name = text.substr(begin, end - begin);
    const bool header = inList(name, kHeaderNames);
    if ((!header && !names.contains(name)) || (text[at] == u':' && end == at && namesTag(text, begin)))
        return false;
    return header ? readSchemeValue(text, at + 1, match) : readValue(text, at + 1, match);
}

// scheme://user:password@host: the password. A text cut inside the user
// information may have lost its "@"; what follows the ":" is masked then too.
bool matchUserInformation(Text text, std::size_t at, const Names&, FormMatch& match) {
    if (at == 0 || !isNameChar(text[at - 1]) || !wordAt(text, at + 1, u"//"))
        return false;
    std::size_t colon = npos;
    std::size_t i = at + 3;
    for (; i < text.size() && kUserInfoEnds.find(text[i]) == npos; ++i) {
        if (text[i] == u':' && colon == npos)
            colon = i;
    }
    match.examined += i - at;
    match.quietUntil = i;
    const bool closed = i < text.size() ? text[i] == u'@' : text.size() >= kMessageLimit;
    if (colon != npos && closed)
        match.secret = {colon + 1, i};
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
    {u':', matchUserInformation},
    {u':', matchAssignment},
    {u'=', matchAssignment},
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

bool CredentialNames::contains(std::u16string_view name) const {
    if (name.empty() || name.size() > kLongestCredentialName || (shapes_ & shapeBit(name)) == 0)
        return false;
    for (std::size_t i = firstOfLength_[name.size()]; i < firstOfLength_[name.size() + 1]; ++i) {
        if (wordAt(name, 0, names_[i]))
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
        u"refreshtoken",  u"private_key"});
    return keys;
}

} // namespace mira
