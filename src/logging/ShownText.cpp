#include "logging/ShownText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "logging/CredentialForms.h"

namespace mira {

const char16_t kTokenNotice[] = u"Found access/device token. Log skipped.";

namespace {

using Text = std::u16string_view;
constexpr std::size_t npos = Text::npos;
constexpr char16_t kMask[] = u"****";
constexpr char16_t kContinuation[] = u"\r\n\t";
constexpr char16_t kReplacement = 0xFFFD;

enum class Role {
    kLibraryText,    // characters made visible, line breaks kept
    kCallerColumn,   // line breaks made visible too: a record's columns stay on its first line
    kCallerMessage,  // line breaks folded, credentials masked, the token rule
    kValue,          // every control character made visible, the tab too
};

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }
bool isSurrogate(char16_t c) { return c >= 0xD800 && c < 0xE000; }

// Units below U+0020 (tab and line breaks among them), DEL and C1 controls,
// surrogates, and in a message the "J" of "eyJ" and the anchors of forms.
// ASCII is looked up in a bitmap of the role.
struct AsciiMap {
    uint64_t bits[2];
    constexpr bool has(char16_t c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};
constexpr uint64_t kControls = 0xFFFFFFFFu;          // U+0000 to U+001F
constexpr uint64_t kDelete = uint64_t{1} << 63;       // U+007F
constexpr uint64_t kMessageLow = kControls | uint64_t{1} << u'&' | uint64_t{1} << u'-' | uint64_t{1} << u'/' |
                                 uint64_t{1} << u':' | uint64_t{1} << u'<' | uint64_t{1} << u'=';
constexpr uint64_t kMessageHigh = kDelete | uint64_t{1} << (u'J' - 64) | uint64_t{1} << (u'\\' - 64);
constexpr AsciiMap kAsciiMaps[] = {
    {{kControls, kDelete}}, {{kMessageLow, kMessageHigh}}, {{kMessageLow, kMessageHigh}}, {{kControls, kDelete}}};

// A caller's message and columns are masked, and a signed token hides
// either whole.
bool masks(Role role) { return role == Role::kCallerMessage || role == Role::kCallerColumn; }

bool mayMatter(char16_t c, Role role) {
    if (c < 0x80)
        return kAsciiMaps[static_cast<int>(role)].has(c);
    return c < 0xA0 || isSurrogate(c);
}

// The first unit in [from, to) that may need more than copying, or to.
// Most text is printable ASCII without an anchor: with SSE2, eight units
// are compared at once, and only the units a block flags are looked at.
std::size_t nextUnitThatMatters(const char16_t* text, std::size_t from, std::size_t to, Role role) {
    std::size_t i = from;
#if defined(__GNUC__) && defined(__SSE2__)
    constexpr std::size_t kBlock = 8;
    typedef uint16_t Units __attribute__((vector_size(2 * kBlock)));
    typedef int16_t Lanes __attribute__((vector_size(2 * kBlock)));
    typedef char Bytes __attribute__((vector_size(2 * kBlock)));
    const auto splat = [](uint16_t v) { return Units{v, v, v, v, v, v, v, v}; };
    // Ranges as signed compares: a unit moved so that its range starts at -32768.
    const Units toPrintable = splat(0x8000 - 0x20);
    const Lanes printableEnd = (Lanes)splat(0x8000 + 0x5E);  // U+0020 to U+007E
    const Units toAnchors = splat(0x8000 - 0x3A);
    const Lanes anchorsEnd = (Lanes)splat(0x8000 + 4);       // ':' ';' '<' '='
    const Units entity = splat(u'&');
    const Units dash = splat(u'-');
    const Units slash = splat(u'/');
    const Units escape = splat(u'\\');
    const Units letter = splat(u'J');
    const bool masked = masks(role);
    for (; i + kBlock <= to; i += kBlock) {
        Units block;
        std::memcpy(&block, text + i, sizeof block);
        Lanes hits = (Lanes)(block + toPrintable) > printableEnd;
        if (masked)
            hits |= ((Lanes)(block + toAnchors) < anchorsEnd) | (block == entity) | (block == dash) | (block == slash) |
                    (block == escape) | (block == letter);
        // Two bits a unit. A flagged unit may still need nothing: ';', or
        // a letter beyond ASCII.
        for (unsigned mask = __builtin_ia32_pmovmskb128((Bytes)hits); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + __builtin_ctz(mask) / 2;
            mask &= mask - 1;
            if (mayMatter(text[at], role))
                return at;
        }
    }
#endif
    for (; i < to; ++i) {
        if (mayMatter(text[i], role))
            return i;
    }
    return to;
}

// The stretches that forms found ahead of the pass, in order, merged where
// they meet. When full, the last one grows to take a new one in, masking
// what lies between: more is hidden, nothing shown.
class PendingSpans {
public:
    bool empty() const { return size_ == 0; }
    const SecretSpan& front() const { return spans_[0]; }
    void popFront() {
        std::copy(spans_ + 1, spans_ + size_, spans_);
        --size_;
    }
    void clear() { size_ = 0; }
    void add(SecretSpan span) {
        if (size_ == kCapacity) {
            span = {std::min(span.begin, spans_[size_ - 1].begin), std::max(span.end, spans_[size_ - 1].end)};
            --size_;
        }
        std::size_t at = size_;
        while (at > 0 && spans_[at - 1].begin > span.begin) {
            spans_[at] = spans_[at - 1];
            --at;
        }
        spans_[at] = span;
        ++size_;
        std::size_t kept = 0;
        for (std::size_t i = 1; i < size_; ++i) {
            if (spans_[i].begin <= spans_[kept].end)
                spans_[kept].end = std::max(spans_[kept].end, spans_[i].end);
            else
                spans_[++kept] = spans_[i];
        }
        size_ = kept + 1;
    }

private:
    static constexpr std::size_t kCapacity = 8;
    SecretSpan spans_[kCapacity];
    std::size_t size_ = 0;
};

class Pass {
public:
    Pass(std::u16string& out, Text text, Role role, const CredentialNames& credentialKeys)
        : out_(out), text_(text), role_(role), keys_(credentialKeys), start_(out.size()),
          budget_(16 * text.size() + 4096) {}

    // The units before from are known to need nothing but copying.
    Shown run(std::size_t from = 0) {
        const std::size_t size = text_.size();
        std::size_t i = from;
        for (;;) {
            const std::size_t limit = pending_.empty() ? size : pending_.front().begin;
            const std::size_t at = nextUnitThatMatters(text_.data(), i, limit, role_);
            if (at == limit) {
                if (pending_.empty())
                    break;
                mask(pending_.front());
                pending_.popFront();
                i = limit;  // the masked units are still read, for forms and tokens
                continue;
            }
            i = at + 1;
            const char16_t c = text_[at];
            if (masks(role_) && c == u'J') {
                if (startsToken(at))
                    return replaceByNotice();
                continue;
            }
            if (masks(role_) && isFormAnchor(c)) {
                // A backslash starts a form only as the escape \u003c.
                if (c != u'\\' || (i < size && (text_[i] | 0x20) == u'u'))
                    look(at);
                continue;
            }
            if (at < maskEnd_ || (c == u'\t' && role_ != Role::kValue) ||
                (role_ == Role::kLibraryText && (c == u'\r' || c == u'\n')))
                continue;
            if (isHighSurrogate(c) && i < size && isLowSurrogate(text_[i])) {
                ++i;  // a pair is text
                continue;
            }
            emitTo(at);
            if (role_ == Role::kCallerMessage && (c == u'\r' || c == u'\n')) {
                out_.append(kContinuation);
                if (c == u'\r' && i < size && text_[i] == u'\n')
                    ++i;
            } else if (isSurrogate(c)) {
                out_.push_back(kReplacement);
            } else {
                appendEscape(c);
            }
            copied_ = i;
        }
        emitTo(size);
        return Shown::kText;
    }

private:
    void emitTo(std::size_t end) {
        if (end > copied_)
            out_.append(text_.data() + copied_, end - copied_);
        copied_ = std::max(copied_, end);
    }

    // A stretch that meets the mask in force widens it; any other starts one.
    void mask(const SecretSpan& span) {
        if (span.begin > maskEnd_) {
            emitTo(span.begin);
            out_.append(kMask);
        }
        maskEnd_ = std::max(maskEnd_, span.end);
        copied_ = std::max(copied_, maskEnd_);
    }

    void look(std::size_t at) {
        if (gaveUp_)
            return;
        FormMatch match;
        const bool matched = matchCredentialForm(text_, at, keys_, match);
        examined_ += match.examined;
        if (examined_ > budget_) {
            // Markup built to be slow to read: the rest is hidden.
            mask({at, text_.size()});
            pending_.clear();
            gaveUp_ = true;
            return;
        }
        if (!matched || match.secret.begin >= match.secret.end)
            return;
        if (match.secret.begin <= maskEnd_)
            mask(match.secret);
        else
            pending_.add(match.secret);
    }

    // "eyJ" here, after an earlier first "eyJ" at or before its ".".
    bool startsToken(std::size_t at) {
        if (at < 2 || text_[at - 2] != u'e' || text_[at - 1] != u'y')
            return false;
        const std::size_t start = at - 2;
        if (firstToken_ == npos) {
            firstToken_ = start;
            return false;
        }
        return start >= 1 && text_[start - 1] == u'.' && start - 1 >= firstToken_;
    }

    Shown replaceByNotice() {
        out_.resize(start_);
        out_.append(role_ == Role::kCallerColumn ? kMask : kTokenNotice);
        return Shown::kTokenNotice;
    }

    void appendEscape(char16_t c) {
        static const char16_t kHex[] = u"0123456789ABCDEF";
        const char16_t escape[] = {u'\\', u'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        out_.append(escape, 4);
    }

    std::u16string& out_;
    const Text text_;
    const Role role_;
    const CredentialNames& keys_;
    const std::size_t start_;
    const std::size_t budget_;
    std::size_t copied_ = 0;      // text_ before this is written (or masked)
    std::size_t maskEnd_ = 0;     // the mask in force covers text_ up to here
    bool gaveUp_ = false;         // the text cost too much to read: its rest is masked
    std::size_t examined_ = 0;
    std::size_t firstToken_ = npos;
    PendingSpans pending_;
};

} // namespace

Shown appendShownMessage(std::u16string& out, std::u16string_view message, TextOrigin origin,
                         const CredentialNames& credentialKeys) {
    const Role role = origin == TextOrigin::kCaller ? Role::kCallerMessage : Role::kLibraryText;
    const std::size_t first = nextUnitThatMatters(message.data(), 0, message.size(), role);
    if (first == message.size()) {
        out.append(message);
        return Shown::kText;
    }
    return Pass(out, message, role, credentialKeys).run(first);
}

void appendShownColumn(std::u16string& out, const char16_t* column) {
    if (!column)
        return;
    // Nearly every column is a short name with nothing in it to show
    // otherwise: its end is found and its units are looked at in one go.
    std::size_t length = 0;
    for (char16_t c; (c = column[length]) != 0; ++length) {
        if (mayMatter(c, Role::kCallerColumn)) {
            Pass(out, column, Role::kCallerColumn, defaultCredentialKeys()).run();
            return;
        }
    }
    out.append(column, length);
}

void appendShownValue(std::u16string& out, std::u16string_view value) {
    static const CredentialNames noKeys({});
    Pass(out, value, Role::kValue, noKeys).run();
}

} // namespace mira
