// A host application in miniature: it loads WQIM at run time, puts the
// reference backend where WQIM looks for it, and runs a workflow, printing
// every progress notification as it arrives.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "wqpim.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
// The prefix makes literals match wqim_char_t, whose character type differs between the platforms.
#define T(literal) L##literal
#else
#include <dlfcn.h>
#define T(literal) u##literal
#endif

namespace fs = std::filesystem;
using Text = std::basic_string<wqim_char_t>;

namespace {

// Turns zero-terminated UTF-16 into UTF-8 one code point at a time; a null pointer gives an empty
// string. The pair D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the
// bytes F0 9F 98 80.
std::string utf8(const wqim_char_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        uint32_t c = static_cast<uint16_t>(*text);
        // Testing text[1] keeps a high surrogate at the very end from being paired with the
        // terminator; the extra step below would then carry the loop past the end of the string.
        if (c >= 0xD800 && c < 0xDC00 && text[1]) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[1]) - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The length counts UTF-8 bytes, not characters, and the dots come on top, so the default yields
// at most 113 bytes.
std::string shortened(std::string text, std::size_t length = 110) {
    if (text.size() > length)
        text = text.substr(0, length) + "...";
    return text;
}

// The six exports, looked up by name.
struct Wqim {
    // decltype takes the signatures from the header without referring to the functions themselves,
    // so the demo needs no import of them and a changed declaration carries over to the pointers.
    decltype(&wqimSetLoggerFnPtr) setLogger = nullptr;
    decltype(&ssim_startWorkflow) startWorkflow = nullptr;
    decltype(&ssim_UserAction) userAction = nullptr;
    decltype(&ssim_GetInformation) getInformation = nullptr;
    decltype(&ssim_endWorkflow) endWorkflow = nullptr;
};

#ifdef _WIN32
using Module = HMODULE;
// Returns null on failure, as the dlopen variant does, so main needs one test for both platforms.
Module openLibrary(const fs::path& path) { return LoadLibraryW(path.wstring().c_str()); }
void* symbol(Module module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
void closeLibrary(Module module) { FreeLibrary(module); }

fs::path programFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

fs::path shellFolder(int id) {
    wchar_t path[MAX_PATH];
    return SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK ? fs::path(path) : fs::path();
}

struct Folders {
    fs::path commonFiles = shellFolder(CSIDL_PROGRAM_FILES_COMMON);
    fs::path commonAppData = shellFolder(CSIDL_COMMON_APPDATA);
};
const fs::path wqimFile = programFolder() / "WQIM.dll";
const fs::path backendFile = programFolder() / "WQPIM.dll";
const char* const backendName = "WQPIM.dll";
#else
using Module = void*;
// RTLD_NOW resolves the library's undefined functions at once, so a missing one makes the load
// fail here and not in the middle of a workflow.
Module openLibrary(const fs::path& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* symbol(Module module, const char* name) { return dlsym(module, name); }
void closeLibrary(Module module) { dlclose(module); }

// On Linux WQIM takes its machine folders from the environment; the demo
// keeps them in a tree of its own unless they are given.
fs::path environmentFolder(const char* variable, const fs::path& fallback) {
    // A folder that is given is used as it stands; only the fallback is created here.
    if (const char* value = std::getenv(variable))
        return value;
    fs::create_directories(fallback);
    // The variable is set in this process, where the library will read it, so Folders has to be
    // constructed before WQIM is loaded.
    setenv(variable, fallback.c_str(), 1);
    return fallback;
}

struct Folders {
    // Members are initialized in the order of declaration, so root must stay ahead of the folders
    // built from it.
    fs::path root = fs::temp_directory_path() / "wqim-demo";
    fs::path commonFiles = environmentFolder("WQIM_PROGRAM_FILES_COMMON", root / "Common Files");
    fs::path commonAppData = environmentFolder("WQIM_COMMON_APPDATA", root / "ProgramData");
    fs::path programFiles = environmentFolder("WQIM_PROGRAM_FILES", root / "Program Files");
};
const fs::path wqimFile = WQIM_DEMO_LIBRARY;
const fs::path backendFile = WQIM_DEMO_BACKEND;
const char* const backendName = "libwqpim.so";
#endif

// What the host's progress callback has seen.
std::mutex mutex;
std::condition_variable arrived;
// The mutex guards the counters below. They are never reset, so callers wait for running totals:
// 1, 2 and 3 finals for the three installs.
int finals = 0;
int notifications = 0;
int lastError = 0;

int WQIM_CDECL onProgress(const HostProgressNotification* n) {
    std::string line;
    if (n->kind == WQIM_PROGRESS_KIND_FINAL) {
        line = std::string("  final   ") + (n->finalFlag ? "succeeded" : "failed") +
               ", error code " + std::to_string(n->errorCode) + "\n          message: " +
               shortened(utf8(n->messageText), 200);
        if (n->summaryPath)
            line += "\n          summary: " + utf8(n->summaryPath);
    } else {
        // Rounds to tenths in whole numbers: 45.67 gives 457 and prints as 45.7%.
        const int tenths = static_cast<int>(n->overallProgress * 10 + 0.5f);
        std::string percent = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
        // Pads to the six characters of "100.0%", so "5.0%" gets two spaces. The size test keeps
        // the unsigned subtraction from wrapping on longer text.
        percent.insert(0, percent.size() < 6 ? 6 - percent.size() : 0, ' ');
        line = std::string(n->kind == WQIM_PROGRESS_KIND_STATUS ? "  status  " : "  progress") + " " + percent;
        if (n->messageXml && *n->messageXml)
            line += "  " + shortened(utf8(n->messageXml));
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    {
        // Counting comes after printing, so main cannot wake and print its verdict ahead of the
        // line it is about. The lock covers only the counters, not the output.
        std::lock_guard<std::mutex> lock(mutex);
        ++notifications;
        if (n->kind == WQIM_PROGRESS_KIND_FINAL) {
            ++finals;
            lastError = n->errorCode;
        }
    }
    arrived.notify_all();
    return 0;
}

// The predicate is tested before the first sleep, so a final that came in before the call still
// counts. The result is false if the total is not reached within 30 seconds.
bool waitFor(int wantedFinals) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return finals >= wantedFinals; });
}

// A time-out is not reported; the caller carries on either way.
void waitForNotifications(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(30), [&] { return notifications >= count; });
}

// The braces zero every field not set here. The texts are passed on as pointers, so they must
// outlive the record's use; main therefore keeps each request text in a named variable.
HostRequestRecord request(const wqim_char_t* name, const wqim_char_t* data) {
    HostRequestRecord record{};
    record.name = name;
    record.data = data;
    record.installFolder = T("C:\\Program Files\\Norvane\\Skyline Editor");
    record.installLanguage = T("en_US");
    return record;
}

Text installRequest(const wqim_char_t* scenario) {
    return Text(T("<DriverInfo><RequestInfo><ProductCode>SKY-EDITOR</ProductCode><BackendScenario>")) + scenario +
           T("</BackendScenario></RequestInfo></DriverInfo>");
}

// Hands its argument back so that main can fold each result into one overall flag.
bool check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok:  " : "FAIL:", what);
    return ok;
}

} // namespace

int main() {
    // Without buffering, main's own output appears at once and stays in order with the lines from
    // the callback.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Folders folders;
    const fs::path wqbox = folders.commonFiles / "Norvane" / "Norvane Desktop Common" / "WQBox";
    std::error_code error;
    fs::create_directories(wqbox, error);
    // This call sets the error code anew, and it also fails if the folder could not be created, so
    // the single test below covers both steps.
    fs::copy_file(backendFile, wqbox / backendName, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::printf("cannot install the reference backend into %s: %s\n", wqbox.string().c_str(),
                    error.message().c_str());
        return 1;
    }
    std::printf("reference backend installed: %s\n", (wqbox / backendName).string().c_str());

    Module library = openLibrary(wqimFile);
    if (!library) {
        std::printf("cannot load %s\n", wqimFile.string().c_str());
        return 1;
    }
    Wqim wqim;
    wqim.setLogger = reinterpret_cast<decltype(wqim.setLogger)>(symbol(library, "wqimSetLoggerFnPtr"));
    wqim.startWorkflow = reinterpret_cast<decltype(wqim.startWorkflow)>(symbol(library, "ssim_startWorkflow"));
    wqim.userAction = reinterpret_cast<decltype(wqim.userAction)>(symbol(library, "ssim_UserAction"));
    wqim.getInformation = reinterpret_cast<decltype(wqim.getInformation)>(symbol(library, "ssim_GetInformation"));
    wqim.endWorkflow = reinterpret_cast<decltype(wqim.endWorkflow)>(symbol(library, "ssim_endWorkflow"));
    // Each pointer is tested before the first call, as calling through a null one would crash.
    // setLogger is only looked up, to prove that the export is there.
    if (!wqim.setLogger || !wqim.startWorkflow || !wqim.userAction || !wqim.getInformation || !wqim.endWorkflow) {
        std::printf("%s lacks an export\n", wqimFile.string().c_str());
        return 1;
    }
    std::printf("loaded %s\n", wqimFile.string().c_str());

    bool ok = true;
    // The record lives in main until after endWorkflow, so it stays valid for the whole workflow.
    HostCallbackRecord host{&onProgress};
    // Unlike &&, the &= operator evaluates its right side even after a failure, so later steps
    // still run and are reported.
    ok &= check(wqim.startWorkflow(&host) == 0, "workflow started");

    std::printf("\ninstall (success scenario)\n");
    const Text success = installRequest(T("success"));
    HostRequestRecord install = request(T("install"), success.c_str());
    ok &= check(wqim.userAction(&install) == 0, "install accepted");
    // lastError is looked at only once the final has arrived; before that it would hold the value
    // of an earlier install, or the initial 0.
    ok &= check(waitFor(1) && lastError == 0, "install succeeded");

    std::printf("\ninstall (conflicting-process scenario)\n");
    const Text conflict = installRequest(T("conflict"));
    install = request(T("install"), conflict.c_str());
    ok &= check(wqim.userAction(&install) == 0, "install accepted");
    ok &= check(waitFor(2) && lastError == WQPIM_ERROR_CONFLICTING_PROCESSES, "install stopped by running programs (131)");

    std::printf("\ninstall (slow scenario), cancelled after a few events\n");
    const Text slow = installRequest(T("slow"));
    install = request(T("install"), slow.c_str());
    int seen;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The count is taken before the install starts, so that its earliest notifications are
        // included. With 12 seen so far, the cancel goes out once the total reaches 17.
        seen = notifications;
    }
    ok &= check(wqim.userAction(&install) == 0, "install accepted");
    waitForNotifications(seen + 5);
    HostRequestRecord cancel = request(T("cancel"), nullptr);
    ok &= check(wqim.userAction(&cancel) == 0, "cancel accepted");
    ok &= check(waitFor(3) && lastError == 1602, "install cancelled (1602)");

    std::printf("\nqueries\n");
    HostRequestRecord query = request(T("isProductUpdateEnabled"), nullptr);
    void* answer = nullptr;
    ok &= check(wqim.getInformation(&query, &answer) == 0 && answer, "isProductUpdateEnabled answered");
    std::printf("  updates enabled: %s\n", utf8(static_cast<const wqim_char_t*>(answer)).c_str());
    // The answer belongs to the caller and is released with free, which accepts null.
    std::free(answer);
    query = request(T("getAvailableUpdates"), T("SKY-EDITOR"));
    // Clears the pointer just freed; if the query left it untouched, the old address would
    // otherwise be printed and freed again.
    answer = nullptr;
    ok &= check(wqim.getInformation(&query, &answer) == 0, "getAvailableUpdates answered");
    std::printf("  available: %s\n", answer ? utf8(static_cast<const wqim_char_t*>(answer)).c_str() : "(none)");
    std::free(answer);

    // The workflow has to end before the library is unloaded, because the function pointers in
    // wqim lead nowhere afterwards.
    ok &= check(wqim.endWorkflow() == 0, "workflow ended");
    closeLibrary(library);
    // Leave the machine without a backend, as the demo found it.
    fs::remove(wqbox / backendName, error);

    const fs::path installLog = folders.commonFiles / "Norvane" / "Installers" / "Install.log";
    const fs::path summary = folders.commonAppData / "Norvane" / "Installer" / "Summary.htm";
    // A missing log or summary is only mentioned in the output; it does not change the exit code.
    std::printf("\nInstall.log: %s%s\n", installLog.string().c_str(), fs::exists(installLog) ? "" : " (not written)");
    std::printf("Summary.htm: %s%s\n", summary.string().c_str(), fs::exists(summary) ? "" : " (not written)");
    std::printf("\n%s\n", ok ? "demo finished" : "demo finished with failures");
    return ok ? 0 : 1;
}
