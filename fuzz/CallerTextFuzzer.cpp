// A secret planted in a form of the masking table, in arbitrary text around
// it and at any place around the 4,094 cut, must never show: not in the
// record of Install.log, not in the summary block, not in Summary.htm. And
// no line break of a caller may begin a line that is not led by a tab.
//
// Input: the form (a byte; past the last form: no secret, the text alone),
// the name (a byte) and its letter case (four bytes, a bit a letter), the
// secret's length (a byte), where the cut falls (two bytes: how far into
// the form; a flags byte, bit 0: near the cut at all), then the surrounding
// text as UTF-16LE units, its first half before the form, the rest after it.
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installlog/InstallLog.h"
#include "logging/CredentialForms.h"
#include "logging/LineFormat.h"
#include "logging/LogRecord.h"
#include "util/MarkupText.h"
#include "util/StringUtils.h"

namespace {

// K stands for the name, S for the secret.
const char16_t* const kForms[] = {
    u"<K>S</K>",
    u"<ns:K >S</ns:K >",
    u"< K a=\"b>\">S</ K>",
    u"<K>x<K>y</K>S</K>",
    u"<K>S",
    u"&lt;K&gt;S&lt;/K&gt;",
    u"<e K=\"S\"/>",
    u"<e K='S'/>",
    u"K=S",
    u"K: S",
    u"K = S;",
    u"\"K\":\"S\"",
    u"{\"K\": \"S\"}",
    u"&quot;K&quot;: &quot;S&quot;",
    u"K=&quot;S&quot;",
    u"--K=S",
    u"https://bob:S@host/",
    u"Authorization: Basic S",
    u"Proxy-Authorization: Bearer S",
    u"authorization: digest S",
    // escaped quotes, markup and slashes escaped for JSON, other separators
    uR"(\"K\":\"S\")",
    uR"("b":"{\"K\": \"S\"}")",
    uR"({\\\"K\\\":\\\"S\\\"})",
    uR"(\u0022K\u0022:\u0022S\u0022)",
    uR"(\u003cK\u003eS\u003c/K\u003e)",
    uR"(\\u003cK\\u003eS\\u003c/K\\u003e)",
    u"K := S",
    u"K => \"S\"",
    uR"(https:\/\/bob:S@host\/)",
    // addresses that no "@" completes, then a form
    u"jdbc:x://db:1433;K=S",
    u"smtp://h.example.net:587;K=S",
    u"https://h.example.net;K=S",
    u"u=e://x&K=S",
    u"x://h?K=S",
    // a switch and its value, pairs that name the credential
    u"--K S",
    u"-K \"S\"",
    u"<add key=\"K\" value=\"S\"/>",
    u"{\"name\": \"K\", \"value\": \"S\"}",
    u"<entry name='K'>S</entry>",
    u"/K S",
    u"<Property Id=\"K\" Value=\"S\"/>",
};
constexpr std::size_t kFormCount = sizeof kForms / sizeof kForms[0];

const char16_t* const kNames[] = {
    u"proxyusername", u"proxy-user",   u"proxyuser",     u"user",         u"username",
    u"proxy-password", u"proxypassword", u"password",    u"passwd",       u"pwd",
    u"secret",        u"client_secret", u"clientSecret", u"api_key",      u"apiKey",
    u"access_token",  u"accessToken",  u"refresh_token", u"refreshToken", u"private_key",
    u"privateKey",    u"api-key",      u"DB_PASSWORD",   u"x-api-key",    u"smtp-secret",
    u"secret_key",    u"secretKey",    u"AWS_SECRET_ACCESS_KEY",
};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

// The secret's units come from a private-use block that the surrounding text
// never holds: any of them in the output is a leak.
constexpr char16_t kSecretFirst = 0xE000;
constexpr char16_t kSecretLast = 0xE0FF;
bool isSecretUnit(char16_t c) { return c >= kSecretFirst && c <= kSecretLast; }

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint32_t take(std::size_t bytes) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < bytes && size_ > 0; ++i, ++data_, --size_)
            value |= static_cast<uint32_t>(*data_) << (8 * i);
        return value;
    }
    std::u16string rest() {
        std::u16string units;
        for (; size_ >= 2; data_ += 2, size_ -= 2) {
            const char16_t c = static_cast<char16_t>(data_[0] | data_[1] << 8);
            // A zero would end the message before the form.
            units.push_back(isSecretUnit(c) || c == 0 ? u'x' : c);
        }
        return units;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
};

std::u16string secretOf(std::size_t length, uint32_t seed) {
    static const char16_t kPlain[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::u16string secret;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        secret.push_back(i % 2 == 0 ? static_cast<char16_t>(kSecretFirst + (seed >> 16) % 256)
                                    : kPlain[(seed >> 16) % 62]);
    }
    return secret;
}

std::u16string formWith(const char16_t* form, const std::u16string& name, const std::u16string& secret) {
    std::u16string text;
    for (const char16_t* c = form; *c; ++c) {
        if (*c == u'K')
            text += name;
        else if (*c == u'S')
            text += secret;
        else
            text += *c;
    }
    return text;
}

// A caller's record from its format to its line, as every target writes it.
std::u16string recordLine(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const mira::LogRecord record(mira::kLevelError, {u"812", u"WQSetup", u"WQPIM", u"Fuzz"},
                                 mira::RecordText<char16_t>{u"", u"WQPIM", format, &args});
    std::u16string line(record.line());
    va_end(args);
    return line;
}

// A line the pass wrote: no secret unit, valid UTF-16, no control character
// but the tab, and every line break the line end followed by a tab.
void checkShown(const std::u16string& text, bool folded) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isSecretUnit(c))
            std::abort();  // the secret shows
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000)
                std::abort();  // not UTF-16
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            std::abort();
        } else if (c == u'\r' || c == u'\n') {
            if (folded && (c != u'\r' || i + 2 >= text.size() || text[i + 1] != u'\n' || text[i + 2] != u'\t'))
                std::abort();  // a caller's line break that could begin a record or an entry
            i += folded ? 2 : 0;
        } else if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c < 0xA0)) {
            std::abort();
        }
    }
}

wqim::InstallLog* installLog = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The install log's folders in a scratch tree of the fuzzer's own.
    char folder[] = "/tmp/wqim-caller-text-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    for (const char* variable : {"WQIM_COMMON_APPDATA", "WQIM_PROGRAM_FILES", "WQIM_PROGRAM_FILES_COMMON"})
        setenv(variable, folder, 1);
    installLog = new wqim::InstallLog(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    const std::size_t form = input.take(1) % (kFormCount + 1);
    std::u16string name = kNames[input.take(1) % kNameCount];
    const uint32_t letterCase = input.take(4);
    for (std::size_t i = 0; i < name.size() && i < 32; ++i) {
        if ((letterCase >> i & 1) && name[i] >= u'a' && name[i] <= u'z')
            name[i] = static_cast<char16_t>(name[i] - u'a' + u'A');
    }
    const std::u16string secret = secretOf(1 + input.take(1) % 64, letterCase);
    const uint32_t cutInto = input.take(2);
    const bool nearTheCut = (input.take(1) & 1) != 0;
    const std::u16string surrounding = input.rest();
    std::u16string before = surrounding.substr(0, surrounding.size() / 2);
    const std::u16string after = surrounding.substr(surrounding.size() / 2);

    std::u16string message;
    if (form < kFormCount) {
        const std::u16string planted = formWith(kForms[form], name, secret);
        if (nearTheCut) {
            // The cut falls this far into the form: from just before it to just after it.
            const std::size_t into = cutInto % (planted.size() + 16);
            const std::size_t wanted = mira::kMessageLimit + 8 > into + 1 ? mira::kMessageLimit + 8 - into - 1 : 0;
            const std::u16string filler = before.empty() ? std::u16string(u"a") : before;
            while (before.size() < wanted)
                before += filler;
            before.resize(wanted);
        }
        message = before + u" " + planted + u" " + after;
    } else {
        message = surrounding;
    }

    checkShown(recordLine(u"%s", message.c_str()), true);

    installLog->resetErrors();
    struct Count {
        static void line(wqim::InstallLog& log, const char16_t* format, ...) {
            va_list args;
            va_start(args, format);
            log.countLine(WQIM_LEVEL_ERROR, format, &args);
            va_end(args);
        }
    };
    Count::line(*installLog, u"%s", message.c_str());
    std::string block;
    installLog->summary(block);
    std::u16string summary;
    wqim::StringUtils::convertUTF8ToNative(block.c_str(), summary);
    checkShown(summary, false);
    const std::size_t entry = summary.find(u"\r\nERROR: ");
    if (entry == std::u16string::npos)
        std::abort();
    const std::size_t entryEnd = summary.find(u"\r\n-----", entry + 2);
    checkShown(summary.substr(entry + 2, entryEnd - entry - 2), true);
    std::u16string page;
    wqim::appendEscapedMarkup(page, summary);
    checkShown(page, false);
    return 0;
}
