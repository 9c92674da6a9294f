// The few things the tool asks of the operating system, apart from loading
// the library (Library.h) and writing to the terminal (Console.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wqimhost {

namespace fs = std::filesystem;

// The command line as UTF-8 words (on Windows from the wide command line).
std::vector<std::string> commandLine(int argc, char** argv);

fs::path programPath();  // the running executable; empty when unknown
#ifdef _WIN32
// The file a loaded module (a HMODULE) was mapped from; empty when unknown.
fs::path moduleFilePath(void* module);
#endif

// The machine folders the library writes into, as it finds them: on Windows
// the shell's, on Linux the WQIM_* variables or their defaults. Empty with
// a reason when the folder cannot be reported.
enum class MachineFolder { CommonFiles, CommonAppData };
fs::path machineFolder(MachineFolder folder, std::string& problem);

std::string libraryFileName();  // WQIM.dll; libwqim.so.MAJOR, the name a program loads
const char* backendFileName();  // WQPIM.dll, libwqpim.so

// Sets a variable of this process's environment where a backend reads it;
// nullopt removes it.
void setEnvironment(const char* name, const std::optional<std::string>& value);
std::optional<std::string> environment(const char* name);

// Ctrl+C: counted, never acted on in the handler.
void catchInterrupts();
int interruptCount();

// Ends the process at once with status: no destructor, no handler of exit
// and no library's end runs, so nothing touches what a thread still uses.
[[noreturn]] void quickExit(int status);

// Under Wine, the Unix path of a Windows path; otherwise empty.
std::string hostSystemPath(const fs::path& path);

// Up to count bytes of a file from offset on (fewer at its end), opened so
// that the library may still write, rename and remove it meanwhile; false
// when it cannot be opened or read.
bool readFileRange(const fs::path& path, std::uint64_t offset, std::size_t count, std::string& bytes);

// Standard output as a pipe whose fill the system tells (Linux): the bytes
// written to it that its reader has not taken yet, and whether it has no
// reader any more. Nothing for any other output.
struct OutputBacklog {
    std::uint64_t bytes = 0;
    bool readerGone = false;
};
std::optional<OutputBacklog> outputBacklog();

// The whole file, never through a link: false (isLink set) when path is a
// link (or another reparse point), false when it cannot be read.
bool readOwnFile(const fs::path& path, std::string& bytes, bool& isLink);

// The folder the library reads its level switches from: %TEMP% on
// Windows; $TMPDIR, else /tmp/wqim-<uid>, on Linux.
fs::path switchFolder();

// For a support engineer: the system's name and version, the locale and
// the time zone's name.
std::string systemDescription();
std::string localeDescription();
std::string timeZoneName();
// The UI language preference the library reads (SSLangPref), if any.
std::optional<std::string> uiLanguagePreference();
std::string machineName();

std::string pathText(const fs::path& path);  // UTF-8
fs::path pathFromText(const std::string& utf8);

} // namespace wqimhost
