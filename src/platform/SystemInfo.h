// Facts about the running system for the log files' environment header: the
// user's language settings, the per-user registry (read only), the system's
// version and the process's bitness.
//
// On POSIX:
// - a per-user registry value is the file <config>/wqim/registry/<key>/<value>
//   (<config> is $XDG_CONFIG_HOME, else $HOME/.config; the key's "\" become
//   "/"), its bytes UTF-8 text; a missing folder is a missing key, a missing
//   file a missing value;
// - the language identifiers come from the locale variables (LC_ALL, then
//   LC_MESSAGES for the UI language or LC_CTYPE for the user's, then LANG),
//   "ll_RR" mapped to the Windows identifier of that language and region;
//   an unknown or missing locale is English (United States);
// - the version tests compare with the kernel release's first two numbers
//   (service pack 0), the build number is its third number and the system
//   name is uname's system name;
// - the bitness is 64 on a machine whose uname machine name contains "64",
//   else 32.
#pragma once
#include <cstdint>
#include <string>

namespace wqim::platform {

// The text of a value under HKEY_CURRENT_USER, up to its first NUL. False
// when the key or value is missing, empty or unreadable; text is then left
// alone. The value's type is not examined.
bool readUserRegistryText(const std::u16string& keyPath, const std::u16string& valueName, std::u16string& text);

// 16-bit language identifiers: primary language in the low 10 bits,
// sublanguage in the high 6 bits.
uint16_t userDefaultUiLanguage();
uint16_t userDefaultLanguage();

// Whether the running system is at least major.minor with at least the
// given service-pack major version, as the system reports it to this process.
bool systemVersionAtLeast(uint32_t major, uint32_t minor, uint32_t servicePack);
// False, with build unchanged, when the system will not say.
bool systemBuildNumber(uint32_t& build);
// The system's own name where it has one that the Windows version table
// cannot give; false on Windows, where the name comes from that table.
bool systemOwnName(std::u16string& name);

// 64 when this process runs on a 64-bit system through its 32-bit
// emulation, 32 when not, 0 when the system cannot tell.
int processBitness();

} // namespace wqim::platform
