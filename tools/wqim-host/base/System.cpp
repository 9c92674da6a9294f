#include "System.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Text.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#else
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace wqimhost {
namespace {

std::atomic<int> interrupts{0};

} // namespace

std::string pathText(const fs::path& path) {
#ifdef _WIN32
    const std::wstring wide = path.wstring();
    return utf16ToUtf8(reinterpret_cast<const uint16_t*>(wide.data()), wide.size());
#else
    return path.string();
#endif
}

fs::path pathFromText(const std::string& utf8) {
#ifdef _WIN32
    const WideText wide = fromUtf8(utf8);
    return fs::path(std::wstring(wide.begin(), wide.end()));
#else
    return fs::path(utf8);
#endif
}

#ifdef _WIN32

std::vector<std::string> commandLine(int, char**) {
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return words;
    for (int i = 0; i < count; ++i)
        words.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return words;
}

fs::path programPath() { return moduleFilePath(nullptr); }

fs::path moduleFilePath(void* module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(static_cast<HMODULE>(module), &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return fs::path();
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path);
        }
        path.resize(path.size() * 2);
    }
}

fs::path machineFolder(MachineFolder folder, std::string& problem) {
    const int id = folder == MachineFolder::CommonFiles ? CSIDL_PROGRAM_FILES_COMMON : CSIDL_COMMON_APPDATA;
    wchar_t path[MAX_PATH];
    if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
        problem = folder == MachineFolder::CommonFiles ? "the shell reports no common program files folder"
                                                       : "the shell reports no common application data folder";
        return fs::path();
    }
    return fs::path(path);
}

std::string libraryFileName() { return "WQIM.dll"; }
const char* backendFileName() { return "WQPIM.dll"; }

void setEnvironment(const char* name, const std::optional<std::string>& value) {
    // The C run time's copy, which a backend's getenv reads.
    _putenv_s(name, value ? value->c_str() : "");
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

namespace {

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    ++interrupts;
    return TRUE;
}

} // namespace

void catchInterrupts() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

void quickExit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

bool readFileRange(const fs::path& path, std::uint64_t offset, std::size_t count, std::string& bytes) {
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.resize(count);
    std::size_t got = 0;
    bool ok = true;
    while (ok && got < count) {
        OVERLAPPED at{};
        const std::uint64_t from = offset + got;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 24));
        DWORD read = 0;
        if (!ReadFile(file, &bytes[got], ask, &read, &at))
            ok = GetLastError() == ERROR_HANDLE_EOF;
        got += read;
        if (read == 0)
            break;
    }
    CloseHandle(file);
    bytes.resize(got);
    return ok;
}

bool readOwnFile(const fs::path& path, std::string& bytes, bool& isLink) {
    isLink = false;
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    if (ok && (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        ok = false;
    }
    bytes.clear();
    char buffer[1 << 16];
    DWORD read = 0;
    while (ok && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return ok;
}

fs::path switchFolder() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    return length && length <= MAX_PATH ? fs::path(std::wstring(path, length)) : fs::path();
}

std::string systemDescription() {
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    if (!get || get(&info) != 0)
        return "Windows (version unknown)";
    std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
                       " build " + std::to_string(info.dwBuildNumber);
    if (ntdll && GetProcAddress(ntdll, "wine_get_version"))
        text += " (under Wine)";
    return text;
}

std::string localeDescription() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    std::string text = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) ? toUtf8(std::wstring(name)) : "unknown";
    return text + ", UI language " + std::to_string(GetUserDefaultUILanguage()) + ", code page " +
           std::to_string(GetACP());
}

std::string timeZoneName() {
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = GetTimeZoneInformation(&zone);
    return toUtf8(std::wstring(which == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightName : zone.StandardName));
}

std::optional<std::string> uiLanguagePreference() {
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Norvane\\NLCID", L"SSLangPref", RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return toUtf8(std::wstring(value));
}

std::string machineName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? toUtf8(std::wstring(name, size)) : std::string("machine");
}

std::string hostSystemPath(const fs::path& path) {
    // Wine's own export; on Windows there is none and nothing is shown.
    using UnixName = char*(CDECL*)(const wchar_t*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto unixName = kernel ? reinterpret_cast<UnixName>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                           : nullptr;
    if (!unixName)
        return std::string();
    char* name = unixName(path.wstring().c_str());
    if (!name)
        return std::string();
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

std::optional<OutputBacklog> outputBacklog() { return std::nullopt; }

#else

std::vector<std::string> commandLine(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(toUtf8(fromUtf8(argv[i])));  // ill-formed bytes made safe
    return words;
}

fs::path programPath() {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

fs::path machineFolder(MachineFolder folder, std::string&) {
    const char* variable = folder == MachineFolder::CommonFiles ? "WQIM_PROGRAM_FILES_COMMON" : "WQIM_COMMON_APPDATA";
    const char* fallback = folder == MachineFolder::CommonFiles ? "/opt/common" : "/var/lib";
    // The library's rule: a value it cannot take as it is (empty, relative,
    // not UTF-8, or leaving fewer than 64 of the 259 units of a path for
    // the names below it) counts as unset.
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/' || toUtf8(fromUtf8(value)) != value || fromUtf8(value).size() + 64 >= 260)
        return fs::path(fallback);
    return fs::path(value);
}

std::string libraryFileName() { return "libwqim.so." + std::to_string(WQIM_VERSION_MAJOR); }
const char* backendFileName() { return "libwqpim.so"; }

void setEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

namespace {

void onInterrupt(int) { ++interrupts; }  // lock-free: safe in a handler

} // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void quickExit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

bool readFileRange(const fs::path& path, std::uint64_t offset, std::size_t count, std::string& bytes) {
    // A pipe at a log's name would hold the open until someone writes it.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat info {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(file);
        return false;
    }
    bytes.resize(count);
    std::size_t got = 0;
    bool ok = true;
    while (got < count) {
        const ssize_t read = pread(file, &bytes[got], count - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    close(file);
    bytes.resize(got);
    return ok;
}

bool readOwnFile(const fs::path& path, std::string& bytes, bool& isLink) {
    isLink = false;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0) {
        isLink = errno == ELOOP;
        return false;
    }
    struct stat info {};
    bool ok = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    bytes.clear();
    char buffer[1 << 16];
    while (ok) {
        const ssize_t read = ::read(file, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
    close(file);
    return ok;
}

fs::path switchFolder() {
    const char* value = std::getenv("TMPDIR");
    if (value && value[0] == '/' && toUtf8(fromUtf8(value)) == value && fromUtf8(value).size() + 64 < 260)
        return fs::path(value);
    return fs::path("/tmp") / ("wqim-" + std::to_string(getuid()));
}

std::string systemDescription() {
    struct utsname name {};
    if (uname(&name) != 0)
        return "Linux (version unknown)";
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

std::string localeDescription() {
    std::string text;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            text += (text.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
    return text.empty() ? "no locale variable set (the C locale)" : text;
}

std::string timeZoneName() {
    const char* zone = std::getenv("TZ");
    std::error_code error;
    const fs::path link = fs::read_symlink("/etc/localtime", error);
    std::string text = zone ? "TZ=" + std::string(zone) : std::string("TZ unset");
    if (!error)
        text += ", /etc/localtime -> " + link.string();
    tzset();
    return text + " (" + tzname[0] + "/" + tzname[1] + ")";
}

std::optional<std::string> uiLanguagePreference() {
    fs::path base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && config[0] == '/')
        base = config;
    else if (home && home[0] == '/')
        base = fs::path(home) / ".config";
    else
        return std::nullopt;
    std::string bytes;
    bool isLink = false;
    if (!readOwnFile(base / "wqim/registry/Software/Norvane/NLCID/SSLangPref", bytes, isLink))
        return std::nullopt;
    return bytes.substr(0, std::min<std::size_t>(bytes.find('\0'), 256));
}

std::string machineName() {
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string("machine");
}

std::string hostSystemPath(const fs::path&) { return std::string(); }

std::optional<OutputBacklog> outputBacklog() {
    struct stat info {};
    int unread = 0;
    if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode) || ioctl(STDOUT_FILENO, FIONREAD, &unread) != 0)
        return std::nullopt;
    OutputBacklog backlog;
    backlog.bytes = static_cast<std::uint64_t>(unread < 0 ? 0 : unread);
    // A pipe's writer end tells an error once no reader is left.
    struct pollfd out {STDOUT_FILENO, POLLOUT, 0};
    backlog.readerGone = poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
    return backlog;
}

#endif

int interruptCount() { return interrupts.load(); }


} // namespace wqimhost
