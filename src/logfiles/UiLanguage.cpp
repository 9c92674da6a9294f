#include "logfiles/UiLanguage.h"

#include "platform/SystemInfo.h"

namespace mira {
namespace {

constexpr uint16_t primaryLanguage(uint16_t id) { return id & 0x3FF; }
constexpr uint16_t subLanguage(uint16_t id) { return id >> 10; }

} // namespace

std::u16string languagePreference() {
    std::u16string text;
    if (!wqim::platform::readUserRegistryText(u"Software\\Norvane\\NLCID", u"SSLangPref", text))
        return {};
    return text;
}

std::u16string uiLanguage() {
    std::u16string preference = languagePreference();
    if (!preference.empty())
        return preference;
    return localeNameForLanguages(wqim::platform::userDefaultUiLanguage(), wqim::platform::userDefaultLanguage());
}

std::u16string localeNameForLanguages(uint16_t uiLanguage, uint16_t userLanguage) {
    const uint16_t primary = primaryLanguage(uiLanguage);
    const uint16_t sub =
        primaryLanguage(userLanguage) == primary ? subLanguage(userLanguage) : subLanguage(uiLanguage);
    switch (primary) {
    case 0x01: return (sub == 5 || sub == 6 || sub == 7) ? u"fr_MA" : u"en_AE";
    case 0x02: return u"bg_BG";
    case 0x04: return (sub == 2 || sub == 4) ? u"zh_CN" : u"zh_TW";
    case 0x05: return u"cs_CZ";
    case 0x06: return u"da_DK";
    case 0x07: return u"de_DE";
    case 0x08: return u"el_GR";
    case 0x09: return sub == 2 ? u"en_GB" : u"en_US";
    case 0x0A: return sub == 2 ? u"es_MX" : u"es_ES";
    case 0x0B: return u"fi_FI";
    case 0x0C: return sub == 3 ? u"fr_CA" : u"fr_FR";
    case 0x0D: return u"en_IL";
    case 0x0E: return u"hu_HU";
    case 0x10: return u"it_IT";
    case 0x11: return u"ja_JP";
    case 0x12: return u"ko_KR";
    case 0x13: return u"nl_NL";
    case 0x14: return u"nb_NO";
    case 0x15: return u"pl_PL";
    case 0x16: return u"pt_BR";
    case 0x18: return u"ro_RO";
    case 0x19: return u"ru_RU";
    case 0x1A: return u"hr_HR";
    case 0x1B: return u"sk_SK";
    case 0x1D: return u"sv_SE";
    case 0x1F: return u"tr_TR";
    case 0x22: return u"uk_UA";
    case 0x24: return u"sl_SI";
    case 0x25: return u"et_EE";
    case 0x26: return u"lv_LV";
    case 0x27: return u"lt_LT";
    default: return u"en_US";
    }
}

} // namespace mira
