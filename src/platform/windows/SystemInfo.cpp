/*
 * Answers questions about the user's registry and languages, the Windows version and the process,
 * with no state shared between the functions. Those with an out-parameter return false and leave
 * it alone when they have no answer.
 */
#include "platform/SystemInfo.h"

#include <windows.h>

#include <vector>

#include "platform/windows/WideText.h"

namespace wqim::platform {

bool readUserRegistryText(const std::u16string& keyPath, const std::u16string& valueName, std::u16string& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(keyPath), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    bool found = false;
    // The first query gives only the size, in bytes: 10 bytes are 5 units, and the buffer gets 7.
    // If the value grows before the second query, that one fails and nothing is found.
    if (RegQueryValueExW(key, wide(valueName), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size != 0) {
        // One spare unit so that data without a terminator still ends in one.
        std::vector<char16_t> buffer(size / sizeof(char16_t) + 2, u'\0');
        DWORD read = size;
        if (RegQueryValueExW(key, wide(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                             &read) == ERROR_SUCCESS) {
            const std::size_t units = read / sizeof(char16_t);
            std::size_t end = 0;
            // The value's type is not checked, so the data may lack a terminator or hold several
            // strings. The text ends at the first zero or at the end of the data.
            while (end < units && buffer[end] != u'\0')
                ++end;
            text.assign(buffer.data(), end);
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}

uint16_t userDefaultUiLanguage() { return GetUserDefaultUILanguage(); }

uint16_t userDefaultLanguage() { return GetUserDefaultLangID(); }

bool systemVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = static_cast<WORD>(servicePack);
    ULONGLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // The major number weighs most, then the minor, then the service pack: asking for 6.1 with
    // service pack 1 succeeds on 10.0 with none.
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

bool systemBuildNumber(uint32_t& build) {
    OSVERSIONINFOEXW info{};
    // The size tells Windows that the longer structure was passed.
    info.dwOSVersionInfoSize = sizeof(info);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (!ok)
        return false;
    build = info.dwBuildNumber;
    return true;
}

bool systemOwnName(std::u16string&) { return false; }

int processBitness() {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    const HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (!kernel)
        return 0;
    // Looked up at run time, so a system without the function gives 0. GetModuleHandleW adds no
    // reference, and nothing has to be freed.
    const auto isWow64 =
        reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL emulated = FALSE;
    if (!isWow64 || !isWow64(GetCurrentProcess(), &emulated))
        return 0;
    return emulated ? 64 : 32;
}

} // namespace wqim::platform
