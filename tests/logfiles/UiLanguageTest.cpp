#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Files.h"
#include "MachineFolders.h"
#include "ScopedEnvironment.h"
#include "logfiles/EnvironmentHeader.h"
#include "logfiles/UiLanguage.h"
#include "platform/SystemInfo.h"
#include "platform/Unicode.h"

namespace mira {
namespace {

namespace fs = std::filesystem;

struct LanguageCase {
    uint16_t ui;
    uint16_t user;
    const char16_t* expected;
};

TEST(UiLanguageTest, NameFromUiLanguageAndUserLocale) {
    const LanguageCase cases[] = {
        {0x0409, 0x0409, u"en_US"},  // English (United States)
        {0x0409, 0x0809, u"en_GB"},  // the user's British locale refines English
        {0x0809, 0x0407, u"en_GB"},  // German locale: the UI language's own sublanguage decides
        {0x0409, 0x0C0C, u"en_US"},  // a French (Canada) locale does not refine English
        {0x040C, 0x0C0C, u"fr_CA"},
        {0x040C, 0x040C, u"fr_FR"},
        {0x0816, 0x0816, u"pt_BR"},  // Portuguese (Portugal)
        {0x1801, 0x1801, u"fr_MA"},  // Arabic (Morocco)
        {0x1401, 0x0409, u"fr_MA"},  // Arabic (Algeria)
        {0x1C01, 0x1C01, u"fr_MA"},  // Arabic (Tunisia)
        {0x0401, 0x0401, u"en_AE"},  // Arabic (Saudi Arabia)
        {0x0804, 0x0804, u"zh_CN"},
        {0x1004, 0x1004, u"zh_CN"},  // Singapore
        {0x0404, 0x0404, u"zh_TW"},
        {0x0C04, 0x0C04, u"zh_TW"},  // Hong Kong
        {0x080A, 0x080A, u"es_MX"},
        {0x0C0A, 0x0C0A, u"es_ES"},
        {0x0C1A, 0x0C1A, u"hr_HR"},  // Serbian (Cyrillic)
        {0x141A, 0x141A, u"hr_HR"},  // Bosnian
        {0x041E, 0x041E, u"en_US"},  // Thai
        {0x0403, 0x0403, u"en_US"},  // Catalan
        {0x0411, 0x0409, u"ja_JP"},
        {0x040D, 0x040D, u"en_IL"},
        {0x0414, 0x0414, u"nb_NO"},
        {0x0427, 0x0427, u"lt_LT"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "ui 0x" << c.ui << " user 0x" << c.user);
        EXPECT_EQ(localeNameForLanguages(c.ui, c.user), c.expected);
    }
}

#ifndef _WIN32
// Without Windows language settings, the locale variables stand in for them.
TEST(UiLanguageTest, LanguageIdentifiersFromLocaleVariables) {
    using wqim::test::ScopedEnvironment;
    const ScopedEnvironment cleared[] = {
        {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LC_CTYPE", nullptr}, {"LANG", nullptr}};
    const struct {
        const char* variable;
        const char* value;
        uint16_t ui;
        uint16_t user;
    } cases[] = {
        {"LANG", "en_GB.UTF-8", 0x0809, 0x0809},
        {"LANG", "pt_PT", 0x0816, 0x0816},
        {"LANG", "fr", 0x040C, 0x040C},
        {"LANG", "C.UTF-8", 0x0409, 0x0409},
        {"LANG", "", 0x0409, 0x0409},
        {"LC_MESSAGES", "ar_MA.UTF-8@latn", 0x1801, 0x0409},
        {"LC_CTYPE", "de_AT", 0x0409, 0x0C07},
        {"LC_ALL", "zh_SG", 0x1004, 0x1004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        const ScopedEnvironment only(c.variable, c.value);
        EXPECT_EQ(wqim::platform::userDefaultUiLanguage(), c.ui);
        EXPECT_EQ(wqim::platform::userDefaultLanguage(), c.user);
    }
}
#endif

// Sets, and on destruction removes, the suite's language preference for
// the current user.
class LanguagePreference {
public:
    ~LanguagePreference() {
#ifdef _WIN32
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Norvane\\NLCID", 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(key, L"SSLangPref");
            RegCloseKey(key);
        }
#endif
    }

    // The value's data as it is stored, terminator or not.
    void set(const std::u16string& data) {
#ifdef _WIN32
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Norvane\\NLCID", 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Binary on purpose: the value's type is not examined.
        RegSetValueExW(key, L"SSLangPref", 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size() * sizeof(char16_t)));
        RegCloseKey(key);
#else
        const fs::path keyFolder = folder_.path() / "wqim" / "registry" / "Software" / "Norvane" / "NLCID";
        fs::create_directories(keyFolder);
        std::ofstream(keyFolder / "SSLangPref", std::ios::binary) << wqim::unicode::utf16ToUtf8(data);
#endif
    }

private:
#ifndef _WIN32
    wqim::test::TempFolder folder_;
    wqim::test::ScopedEnvironment config_{"XDG_CONFIG_HOME", folder_.path()};
#endif
};

// Any text stored is the preference, unchanged; the environment header
// shows its control characters as \xHH, so that it lays out no line of
// its own.
TEST(UiLanguageTest, PreferenceIsUsedAsStoredAndShownVisibly) {
    LanguagePreference preference;
    const std::u16string fromSystem = localeNameForLanguages(wqim::platform::userDefaultUiLanguage(),
                                                             wqim::platform::userDefaultLanguage());
    EXPECT_EQ(uiLanguage(), fromSystem) << "no preference stored yet";

    const std::u16string forged =
        u"ja_JP\r\n12/25/26 09:00:00:000 | [FATAL] | 4242 | WQSetup | WQIM |  |  | WQIM | 4242 | forged";
    // preference: what languagePreference reads, empty leaving the system's
    // name; shown: the header's "OS Locale: " entry.
    const struct {
        std::u16string stored;
        std::u16string preference;
        std::u16string shown;
    } cases[] = {
        {u"ja_JP", u"ja_JP", u"ja_JP"},
        {u"zh-Hant-TW", u"zh-Hant-TW", u"zh-Hant-TW"},
        {u"0x0411", u"0x0411", u"0x0411"},
        {u"Klingon 100%s", u"Klingon 100%s", u"Klingon 100%s"},
        {u"Fran\u00E7ais (Qu\u00E9bec)", u"Fran\u00E7ais (Qu\u00E9bec)", u"Fran\u00E7ais (Qu\u00E9bec)"},
        {std::u16string(200, u'a'), std::u16string(200, u'a'), std::u16string(200, u'a')},
        {forged, forged,
         u"ja_JP\\x0D\\x0A12/25/26 09:00:00:000 | [FATAL] | 4242 | WQSetup | WQIM |  |  | WQIM | 4242 | forged"},
        {u"ja_JP\n", u"ja_JP\n", u"ja_JP\\x0A"},
        {u"\x1b]0;x\x07\tde\x7f", u"\x1b]0;x\x07\tde\x7f", u"\\x1B]0;x\\x07\\x09de\\x7F"},
        {std::u16string(u"de_DE\0it_IT", 11), u"de_DE", u"de_DE"},
        {u"", u"", fromSystem},
        {std::u16string(u"\0fr_FR", 6), u"", fromSystem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wqim::unicode::utf16ToUtf8(c.stored));
        preference.set(c.stored);
        EXPECT_EQ(languagePreference(), c.preference);
        EXPECT_EQ(uiLanguage(), c.preference.empty() ? fromSystem : c.preference);
        EXPECT_EQ(makeEnvironmentHeader().entries[u"OS Locale: "], c.shown);
    }
}

#ifndef _WIN32
// The language file is the user's own value: it is opened without following
// a link or waiting on a pipe, must be a regular file of this user, and is
// read to at most 256 bytes. Anything else counts as missing.
TEST(UiLanguageTest, LanguageFileOnlyAsARegularFileOfTheUser) {
    wqim::test::TempFolder config;
    const wqim::test::ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path());
    const fs::path keyFolder = config.path() / "wqim" / "registry" / "Software" / "Norvane" / "NLCID";
    const fs::path file = keyFolder / "SSLangPref";
    const fs::path tagFile = config.path() / "tag";
    std::ofstream(tagFile) << "ja_JP";
    const struct {
        const char* what;
        bool (*plant)(const fs::path& file, const fs::path& tagFile);
    } cases[] = {
        {"a link to a file with a tag", [](const fs::path& f, const fs::path& tag) {
             fs::create_symlink(tag, f);
             return true;
         }},
        {"a link to /dev/zero", [](const fs::path& f, const fs::path&) {
             fs::create_symlink("/dev/zero", f);
             return true;
         }},
        {"a pipe", [](const fs::path& f, const fs::path&) { return mkfifo(f.c_str(), 0600) == 0; }},
        {"a folder", [](const fs::path& f, const fs::path&) { return fs::create_directory(f); }},
        {"a megabyte", [](const fs::path& f, const fs::path&) {
             return bool(std::ofstream(f) << std::string(1 << 20, 'a'));
         }},
        {"a file of another user", [](const fs::path& f, const fs::path&) {
             std::ofstream(f) << "ja_JP";
             return chown(f.c_str(), wqim::test::kOtherUser, wqim::test::kOtherUser) == 0;  // only root can
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(keyFolder);
        if (c.plant(file, tagFile))
            EXPECT_EQ(languagePreference(), u"");
        fs::remove_all(keyFolder);
    }
    fs::create_directories(keyFolder);
    std::ofstream(file) << "ja_JP";
    EXPECT_EQ(languagePreference(), u"ja_JP") << "a regular file of the user";
}
#endif

} // namespace
} // namespace mira
