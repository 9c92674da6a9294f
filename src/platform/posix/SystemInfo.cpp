/*
 * Answers questions about the user and the system from three sources: small files under the
 * configuration folder that hold registry values, the locale variables of the environment, and
 * uname. readUserRegistryText turns a key path into a file path and leaves the reading to
 * readValueFile. The two language functions pass the first locale variable that is set to
 * languageIdentifier, which looks it up in two tables. The version functions share kernelRelease.
 * Nothing is cached, so a call sees the files and the environment as they are at that moment.
 */
#include "platform/SystemInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Unicode.h"
#include "platform/posix/FolderVariables.h"

namespace wqim::platform {
namespace {

// The answer for an unset locale and for a language that kLanguages does not hold, such as "C" or
// "POSIX".
constexpr uint16_t kEnglishUnitedStates = 0x0409;

// Empty when neither variable gives a folder; readUserRegistryText must then stop, or its path
// would start at the root.
std::string configFolder() {
    std::string folder;
    if (folderVariable("XDG_CONFIG_HOME", folder))
        return folder;
    if (folderVariable("HOME", folder))
        return folder + "/.config";
    return {};
}

// The most a value's file is read to: far more than a language name needs.
constexpr std::size_t kValueBytes = 256;

// The bytes of a value's file up to the first NUL. Its folder is the user's
// to lay out, so the file is opened without following a link or waiting for
// a pipe's writer, and must be a regular file of this user; false for
// anything else and for more than kValueBytes bytes.
bool readValueFile(const std::string& path, std::string& data) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info {};
    // One byte over the limit, so that a file of exactly 256 bytes can be told from a longer one.
    char buffer[kValueBytes + 1];
    std::size_t length = 0;
    // Checked on the open descriptor, not the path, so that the file tested is the file read even
    // if the name is replaced in between.
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
    // A read may return less than was asked for or be interrupted, so it is repeated until the end
    // of the file, a full buffer or a real error.
    while (read && length < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + length, sizeof buffer - length);
        if (got > 0)
            length += static_cast<std::size_t>(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            read = false;
    }
    ::close(fd);
    if (!read)
        return false;
    const std::string bytes(buffer, length);
    const std::size_t end = bytes.find('\0');
    // A full buffer without a NUL is refused rather than cut short. A long file that starts with
    // "en" and a NUL still gives "en".
    if (end == std::string::npos && length > kValueBytes)
        return false;
    data = bytes.substr(0, end);
    return true;
}

struct LanguageCode {
    const char* code;
    uint16_t primary;
};

// The first match wins, so a code may stand here once. Several codes share a number (nb, nn and
// no; hr, sr and bs), and only the sublanguage can tell those apart.
constexpr LanguageCode kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A},
    {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22},
    {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
};

// Regions whose Windows sublanguage is not the language's default (1).
struct RegionCode {
    const char* language;
    const char* region;
    uint16_t sublanguage;
};

// A pair without a row keeps sublanguage 1, which is why "en_US" and "de_DE" are not listed.
constexpr RegionCode kRegions[] = {
    {"ar", "IQ", 2},  {"ar", "EG", 3}, {"ar", "LY", 4}, {"ar", "DZ", 5}, {"ar", "MA", 6}, {"ar", "TN", 7},
    {"ar", "AE", 14}, {"zh", "CN", 2}, {"zh", "HK", 3}, {"zh", "SG", 4}, {"zh", "MO", 5}, {"en", "GB", 2},
    {"en", "AU", 3},  {"en", "CA", 4}, {"en", "NZ", 5}, {"en", "IE", 6}, {"es", "MX", 2}, {"es", "ES", 3},
    {"fr", "BE", 2},  {"fr", "CA", 3}, {"fr", "CH", 4}, {"de", "CH", 2}, {"de", "AT", 3}, {"pt", "PT", 2},
    {"sr", "RS", 9},  {"bs", "BA", 5}, {"nl", "BE", 2}, {"sv", "FI", 2}, {"it", "CH", 2}, {"nn", "NO", 2},
};

// "ll_RR.charset@modifier" as a language identifier.
uint16_t languageIdentifier(const char* locale) {
    if (!locale || !*locale)
        return kEnglishUnitedStates;
    const std::string text(locale);
    const std::string language = text.substr(0, text.find_first_of("_.@"));
    std::string region;
    const std::size_t underscore = text.find('_');
    // The underscore must directly follow the language; one inside a charset or modifier starts no
    // region. With no "." or "@" after it, the count is huge and substr stops at the end of the
    // text.
    if (underscore != std::string::npos && underscore == language.size())
        region = text.substr(underscore + 1, text.find_first_of(".@", underscore) - underscore - 1);
    for (const LanguageCode& entry : kLanguages) {
        if (language != entry.code)
            continue;
        uint16_t sublanguage = 1;
        for (const RegionCode& place : kRegions) {
            if (language == place.language && region == place.region)
                sublanguage = place.sublanguage;
        }
        // The sublanguage sits above the low ten bits: "de_AT.UTF-8" gives (3 << 10) | 0x07 =
        // 0x0C07, and "en_US" gives (1 << 10) | 0x09 = 0x0409.
        return static_cast<uint16_t>((sublanguage << 10) | entry.primary);
    }
    return kEnglishUnitedStates;
}

// LC_ALL overrides the category, and LANG is the last resort; an empty variable counts as unset.
// The result points into the environment, so it must be used before that changes.
const char* localeVariable(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return nullptr;
}

// The first three numbers of the kernel release, "6.1.0-18-amd64" -> 6, 1, 0;
// numbers missing at the end are 0.
bool kernelRelease(uint32_t numbers[3]) {
    utsname names{};
    if (uname(&names) != 0)
        return false;
    const char* cursor = names.release;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(cursor, &end, 10);
        // No digits here: a failure for the first number, an early end for a later one. Numbers
        // not reached keep the caller's values, so the array must be zeroed before the call.
        if (end == cursor)
            return i > 0;
        numbers[i] = static_cast<uint32_t>(value);
        if (*end != '.')
            return true;
        cursor = end + 1;
    }
    return true;
}

} // namespace

bool readUserRegistryText(const std::u16string& keyPath, const std::u16string& valueName, std::u16string& text) {
    const std::string config = configFolder();
    if (config.empty())
        return false;
    std::string key = unicode::utf16ToUtf8(keyPath);
    for (char& c : key) {
        if (c == '\\')
            c = '/';
    }
    std::string data;
    // An empty value counts as a missing one, and text is left as it was on failure.
    if (!readValueFile(config + "/wqim/registry/" + key + "/" + unicode::utf16ToUtf8(valueName), data) ||
        data.empty())
        return false;
    text = unicode::utf8ToUtf16(data);
    return true;
}

uint16_t userDefaultUiLanguage() { return languageIdentifier(localeVariable("LC_MESSAGES")); }

uint16_t userDefaultLanguage() { return languageIdentifier(localeVariable("LC_CTYPE")); }

bool systemVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack) {
    uint32_t release[3] = {0, 0, 0};
    if (!kernelRelease(release))
        return false;
    // Compared like the Windows test: major first, then minor, then the
    // service pack, which a kernel release does not have.
    if (release[0] != major)
        return release[0] > major;
    if (release[1] != minor)
        return release[1] > minor;
    // Reached only when major and minor are equal. On release 6.1, a test for 6.0 with service
    // pack 3 has already passed, while 6.1 with service pack 1 fails here.
    return servicePack == 0;
}

// The third number of the release serves as the build: "5.15.90" gives 90, and "5.15" gives 0.
bool systemBuildNumber(uint32_t& build) {
    uint32_t release[3] = {0, 0, 0};
    if (!kernelRelease(release))
        return false;
    build = release[2];
    return true;
}

bool systemOwnName(std::u16string& name) {
    utsname names{};
    if (uname(&names) != 0)
        return false;
    name = unicode::utf8ToUtf16(names.sysname);
    return true;
}

int processBitness() {
    utsname names{};
    if (uname(&names) != 0)
        return 0;
    // Judged by the machine name: "x86_64" and "aarch64" contain "64", "i686" does not. The 0
    // above means that uname failed.
    return std::strstr(names.machine, "64") ? 64 : 32;
}

} // namespace wqim::platform
