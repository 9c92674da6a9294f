/*
 * A host as an MSVC toolchain builds it: an MSVC-ABI object linked by
 * lld-link against the package's WQIM.lib. There is no C run time here, so
 * the host has its own entry point, declares the few kernel32 functions it
 * calls, and frees the library's answers with wqim_answer.h, which hands
 * them to the free() of the run time that allocated them.
 *
 * It starts a workflow, installs through the reference backend, asks two
 * questions and ends the workflow; its exit code counts the failed checks.
 */
#include <stdarg.h>

#include "wqim.h"

#define WINAPI __stdcall
typedef void *HANDLE;
__declspec(dllimport) HANDLE WINAPI GetStdHandle(unsigned long which);
__declspec(dllimport) int WINAPI WriteFile(HANDLE file, const void *data, unsigned long size,
                                           unsigned long *written, void *overlapped);
__declspec(dllimport) void WINAPI Sleep(unsigned long milliseconds);
__declspec(dllimport) void WINAPI ExitProcess(unsigned int code);
__declspec(dllimport) void *WINAPI GetModuleHandleW(const wchar_t *name);
__declspec(dllimport) void *WINAPI GetProcAddress(void *module, const char *name);

/* The answers go to msvcrt.dll's free, the partner of the malloc that
 * WQIM.dll and the reference backend allocate with; this program has no
 * <windows.h>, and declares what the helper calls itself. */
#define WQIM_ANSWER_NO_WINDOWS_H
#include "wqim_answer.h"

/* What the compiler may call for structure copies, and the marker of code
 * that uses floating point; a C run time would bring them. */
int _fltused = 0;
void *memset(void *target, int value, size_t size) {
    unsigned char *p = (unsigned char *)target;
    while (size--)
        *p++ = (unsigned char)value;
    return target;
}

static void print(const char *text) {
    unsigned long length = 0, written;
    while (text[length])
        ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static int failures = 0;

static void check(int ok, const char *what) {
    print(ok ? "ok:   " : "FAIL: ");
    print(what);
    print("\n");
    failures += !ok;
}

static int same(const wchar_t *a, const wchar_t *b) {
    if (!a || !b)
        return 0;
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

static int startsWith(const wchar_t *text, const wchar_t *prefix) {
    if (!text)
        return 0;
    while (*prefix && *text == *prefix)
        ++text, ++prefix;
    return *prefix == 0;
}

static int endsWith(const wchar_t *text, const wchar_t *suffix) {
    size_t n = 0, m = 0;
    if (!text)
        return 0;
    while (text[n])
        ++n;
    while (suffix[m])
        ++m;
    return n >= m && same(text + n - m, suffix);
}

/* Written by the backend's threads, read by this one. */
static volatile long finals, finalFlag, finalError, summaryNamed;
static volatile long libraryLines, backendLines, versionSeen;

static int WQIM_CDECL onProgress(const HostProgressNotification *n) {
    if (n->kind != WQIM_PROGRESS_KIND_FINAL)
        return 0;
    /* The texts live only during this call. */
    __atomic_store_n(&summaryNamed, endsWith(n->summaryPath, L"Summary.htm"), __ATOMIC_SEQ_CST);
    __atomic_store_n(&finalFlag, n->finalFlag, __ATOMIC_SEQ_CST);
    __atomic_store_n(&finalError, n->errorCode, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&finals, 1, __ATOMIC_SEQ_CST);
    return 0;
}

static int WQIM_CDECL onLog(int32_t level, const wqim_char_t *module, const wqim_char_t *component,
                            const wqim_char_t *extra1, const wqim_char_t *extra2, const wqim_char_t *format,
                            ...) {
    (void)level, (void)component, (void)extra1, (void)extra2;
    if (same(module, L"WQIM"))
        __atomic_add_fetch(&libraryLines, 1, __ATOMIC_SEQ_CST);
    if (same(module, L"WQPIM"))
        __atomic_add_fetch(&backendLines, 1, __ATOMIC_SEQ_CST);
    if (same(format, L"Norvane Setup Version: %s")) {
        va_list args;
        va_start(args, format);
        __atomic_store_n(&versionSeen, same(va_arg(args, const wchar_t *), WQIM_VERSION_TEXT), __ATOMIC_SEQ_CST);
        va_end(args);
    }
    return 0;
}

static int waitForFinal(void) {
    int waited;
    for (waited = 0; waited < 30000; waited += 10) {
        if (__atomic_load_n(&finals, __ATOMIC_SEQ_CST) > 0)
            return 1;
        Sleep(10);
    }
    return 0;
}


void __cdecl hostStart(void) {
    HostCallbackRecord callbacks = {onProgress};
    HostRequestRecord install = {0}, enabledQuery = {0}, updatesQuery = {0};
    void *answer = 0;

    install.name = WQIM_TEXT("install");
    install.data = WQIM_TEXT("<DriverInfo><RequestInfo><ProductCode>SKY-EDITOR</ProductCode>")
        WQIM_TEXT("<BackendScenario>success</BackendScenario></RequestInfo></DriverInfo>");
    enabledQuery.name = WQIM_TEXT("isProductUpdateEnabled");
    updatesQuery.name = WQIM_TEXT("getAvailableUpdates");
    updatesQuery.data = WQIM_TEXT("SKY-EDITOR");

    check(GetModuleHandleW(L"msvcrt.dll") != 0, "msvcrt.dll, the library's run time, is loaded");
    check(wqimSetLoggerFnPtr(onLog) == 0, "log callback installed");
    check(ssim_startWorkflow(&callbacks) == 0, "workflow started");
    check(ssim_UserAction(&install) == 0, "install accepted");
    check(waitForFinal(), "final notification arrived");
    check(finalFlag == 1 && finalError == 0, "install succeeded");
    check(summaryNamed, "final notification names Summary.htm");

    check(ssim_GetInformation(&enabledQuery, &answer) == 0 && same((const wchar_t *)answer, L"true"),
          "isProductUpdateEnabled answers \"true\"");
    wqim_free_answer(answer);
    answer = 0;
    check(ssim_GetInformation(&updatesQuery, &answer) == 0 &&
              startsWith((const wchar_t *)answer, L"<AvailableUpdates>"),
          "getAvailableUpdates answers");
    wqim_free_answer(answer);

    check(ssim_endWorkflow() == 0, "workflow ended");
    check(libraryLines > 0 && versionSeen, "library's lines reached the host, with their arguments");
    check(backendLines > 0, "backend's lines reached the host");
    ExitProcess((unsigned int)failures);
}
