/*
 * WQIM install manager: the interface a host application calls.
 *
 * Usable from C (C89 and later) and C++ (C++98 and later), with no C
 * run-time header beyond <stddef.h> and <stdint.h>, so a freestanding host
 * can include it. WQIM_TEXT needs u"" literals on Linux: C11 or C++11. All text is
 * zero-terminated UTF-16 (wqim_char_t): wchar_t on Windows, char16_t
 * elsewhere; WQIM_TEXT("install") writes a literal of that type. On 32-bit
 * Windows the records below have the fixed byte layouts the host and the
 * backend rely on (checked at the end of this file); on 64-bit targets they
 * take their natural layout.
 *
 * Call order. Optionally wqimSetLoggerFnPtr; then ssim_startWorkflow (or
 * ssim_startWorkflowWithMode); then any number of ssim_UserAction and
 * ssim_GetInformation, while progress notifications arrive on the host's
 * progress callback; then ssim_endWorkflow. After that the host may start
 * again. End a workflow once no operation can still report (wait for each
 * operation's final notification, or cancel it first): what the backend
 * reports once ssim_endWorkflow has begun is dropped, until the next export
 * begins a new workflow.
 *
 * Threads. The exports may be called from any number of threads at once:
 * they take turns, each call running alone while the others wait for it
 * (also while the backend works inside it), and progress notifications go
 * on arriving meanwhile. An export called from inside a callback that this
 * library is running (the log or the progress callback, on whatever thread)
 * is refused with 1 and does nothing; so are wqimSetLoggerFnPtr and
 * ssim_endWorkflow there, which otherwise always return 0.
 *
 * Unloading. Once a start has asked the backend for a session, the library
 * stays loaded until the process ends, as the backend's threads may report
 * into it at any time: FreeLibrary no longer unloads WQIM.dll. libwqim.so
 * is never unloaded once loaded.
 *
 * Results of every export: 0 success, 1 refused or the backend could not be
 * reached (also the backend's own result 101), any other value is the
 * backend's result passed through.
 *
 * Files: every line of the library and the backend goes into "Install.log"
 * unless the host installs a log callback of its own; each final
 * notification also writes "Summary.htm" and hands the host its path.
 */
#ifndef WQIM_H
#define WQIM_H

#include <stddef.h>
#include <stdint.h>

/*
 * The library's version: the version resource of WQIM.dll carries all four
 * numbers; on Linux the library's file is libwqim.so.MAJOR.MINOR.PATCH, its
 * SONAME libwqim.so.MAJOR, which changes only with the major version.
 */
#define WQIM_VERSION_MAJOR 4
#define WQIM_VERSION_MINOR 9
#define WQIM_VERSION_PATCH 0
#define WQIM_VERSION_BUILD 504
#define WQIM_VERSION_STRING "4.9.0.504"

#ifdef _WIN32
typedef wchar_t wqim_char_t;
#define WQIM_TEXT_(literal) L##literal
#define WQIM_CDECL __cdecl
#else
#if defined(__cplusplus) && (__cplusplus >= 201103L || defined(__cpp_unicode_characters))
typedef char16_t wqim_char_t;
#else
/* What <uchar.h> defines char16_t as; u"" literals (C11) have this type.
 * Before C11 and C++11 there are no such literals: WQIM_TEXT needs them. */
typedef uint_least16_t wqim_char_t;
#endif
#define WQIM_TEXT_(literal) u##literal
#define WQIM_CDECL
#endif
/* A literal of the interface's text type: WQIM_TEXT("install"). */
#define WQIM_TEXT(literal) WQIM_TEXT_(literal)

#if defined(WQIM_BUILDING_LIBRARY) && !defined(_WIN32)
#define WQIM_API __attribute__((visibility("default")))
#else
#define WQIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Numeric log levels passed to a HostLogCallback. */
enum {
    WQIM_LEVEL_TRACE = 10,
    WQIM_LEVEL_DEBUG = 20,
    WQIM_LEVEL_INFO = 30,
    WQIM_LEVEL_WARN = 40,
    WQIM_LEVEL_ERROR = 50,
    WQIM_LEVEL_FATAL = 60
};

/* Results of the exports beyond a backend's own result passed through. */
enum {
    WQIM_RESULT_SUCCESS = 0,
    WQIM_RESULT_REFUSED = 1
};

/*
 * Log callback shared by host, library and backend. module is "WQIM" for
 * the library's own lines, "MIRAUtils" for its utility components and what
 * the backend chooses for the backend's ("WQPIM" for the reference
 * backend); component names the part. extra1 and extra2 are "" when this
 * library calls. format is printf-style with the wide conventions of the
 * Windows C run time on every platform: "%s" takes a wide string, "%S" a
 * narrow (UTF-8) one, "%d" and "%ld" alike an int32_t (long has 32 bits on
 * Windows), "%lld" and "%I64d" an int64_t; on Linux the format and the wide
 * arguments are char16_t text, which the host formats itself
 * (docs/MESSAGES.md). The result is never read.
 *
 * Threads: any. The library calls it on the thread of the export, the
 * backend also on threads of its own, at the same time: it must be safe to
 * call concurrently, must not call the exports (they refuse while the
 * library runs it; from the backend's own lines they would wait for their
 * turn) and must not wait for the thread that calls them. The texts are
 * valid only during the call. It must return normally: a C++ exception or
 * a longjmp out of it loses the line at best (where the library shares the
 * host's C++ run time), and ends the process where it cannot pass the
 * library's frames (the release builds carry a run time of their own, and
 * WQIM.dll's frames do not take part in an MSVC host's exceptions).
 */
typedef int (WQIM_CDECL *HostLogCallback)(int32_t level,
                                          const wqim_char_t *module,
                                          const wqim_char_t *component,
                                          const wqim_char_t *extra1,
                                          const wqim_char_t *extra2,
                                          const wqim_char_t *format, ...);

/* Notification kinds. */
enum {
    WQIM_PROGRESS_KIND_PROGRESS = 2, /* non-final event of any progress type but 2 and 4 */
    WQIM_PROGRESS_KIND_STATUS = 3,   /* non-final event of progress type 2 or 4 */
    WQIM_PROGRESS_KIND_FINAL = 4     /* progress type 8 (failure) or 16 (success) */
};

/*
 * What the host's progress callback receives. The record and every text it
 * points to are valid only during the call: copy what is to be kept.
 * messageXml is a "ProgressData" document: "MsgName" holds
 * "wqpimProgressCallback", "MsgData" the backend's record field by field.
 */
typedef struct HostProgressNotification {
    float overallProgress;            /*  0 */
    int32_t kind;                     /*  4: 2, 3 or 4 */
    int32_t reserved8;                /*  8: not filled */
    int32_t errorCode;                /* 12: the backend's error code, 101 shown as 1 */
    uint8_t finalFlag;                /* 16: kind 4 only: 1 success, 0 failure */
    uint8_t reserved17[3];            /* 17: not filled */
    const wqim_char_t *messageXml;    /* 20: the "ProgressData" message */
    const wqim_char_t *summaryPath;   /* 24: kind 4: full path of "Summary.htm"; else null */
    const wqim_char_t *messageText;   /* 28: kind 4: conflicting-process report or the
                                                backend's message; else null */
    float timeElapsed;                /* 32 */
    int32_t reserved36;               /* 36: not filled */
    float downloadSpeed;              /* 40 */
} HostProgressNotification;

/*
 * The host's progress callback; its result is ignored.
 *
 * Threads: the one the backend reports on, usually a thread of the
 * backend's own, possibly the host's thread inside ssim_UserAction. Return
 * soon; the exports refuse to run from here (1), and do not wait for the
 * thread that calls them: hand the copied data over to that thread
 * instead. Each operation ends with one notification of kind 4
 * (WQIM_PROGRESS_KIND_FINAL). Like the log callback, it must return
 * normally, never by an exception.
 */
typedef int (WQIM_CDECL *HostProgressCallback)(const HostProgressNotification *notification);

/*
 * Passed to ssim_startWorkflow; only the progress callback is read. The
 * callback must stay callable until ssim_endWorkflow has returned.
 */
typedef struct HostCallbackRecord {
    HostProgressCallback progressCallback; /* 0: must not be null */
} HostCallbackRecord;

/*
 * An action (ssim_UserAction) or a query (ssim_GetInformation). Fields marked
 * reserved are never read; zero the record and set what the call needs. The
 * record and its texts are read during the call only and never changed.
 *
 * data: the request document for "install" and "update"; the text handed to
 * the backend for "uninstall", "launchApp", "checkForUpdate",
 * "getAvailableUpdates" and "checkConflictingProcess". A null text refuses
 * all of these with 1, and the backend is not called. Optional for "retryv2"
 * (null is sent as ""); unused by "retry", "cancel" and
 * "isProductUpdateEnabled".
 */
typedef struct HostRequestRecord {
    const void *reserved0;              /*  0 */
    const wqim_char_t *data;            /*  4 */
    const void *reserved8[5];           /*  8 to 24 */
    const wqim_char_t *installFolder;   /* 28: "install"/"update" only; optional */
    const wqim_char_t *name;            /* 32: case-sensitive action or query name */
    const wqim_char_t *installLanguage; /* 36: "install"/"update" only; optional */
} HostRequestRecord;

/*
 * A backend's progress event, as the backend hands it to the progress
 * handler it was given. Read only during the call.
 */
typedef struct BackendProgressRecord {
    const wqim_char_t *sessionID;            /*  0 */
    int32_t progressType;                    /*  4: 8 failed and 16 succeeded end a run */
    int32_t errorCode;                       /*  8 */
    float overallProgressPercentage;         /* 12 */
    float downloadPercentage;                /* 16 */
    float installPercentage;                 /* 20 */
    float downloadSpeed;                     /* 24 */
    int32_t reserved28;                      /* 28: not read */
    int64_t sizeDownloaded;                  /* 32 */
    float timeElapsed;                       /* 40 */
    int32_t reserved44[2];                   /* 44: not read */
    const wqim_char_t *genericProgressMessage; /* 52: plain text or an XML document */
} BackendProgressRecord;

/* The library's progress handler, handed to the backend; returns 0. */
typedef int32_t (WQIM_CDECL *BackendProgressCallback)(const BackendProgressRecord *record);

/*
 * Installs the host's log callback; returns 0. From now on the lines of the
 * library and its utility components go to the callback instead of into
 * "Install.log" (which then holds only the exit code and the summary blocks,
 * whose counts no longer include those lines). The backend receives the
 * callback when its session is created, so install it before
 * ssim_startWorkflow. ssim_endWorkflow puts "Install.log" back: install the
 * callback again before each workflow that should use it. Null silences all
 * of these lines, and the backend gets a null callback.
 */
WQIM_API int32_t WQIM_CDECL wqimSetLoggerFnPtr(HostLogCallback callback);

/*
 * Starts a workflow: opens "Install.log", loads the backend from the WQBox
 * folder, binds it and opens a session (mode 1). 1 when record or its
 * callback is null or the backend cannot be found, loaded or bound.
 */
WQIM_API int32_t WQIM_CDECL ssim_startWorkflow(const HostCallbackRecord *record);

/* As ssim_startWorkflow; mode is handed to the backend unchanged. */
WQIM_API int32_t WQIM_CDECL ssim_startWorkflowWithMode(const HostCallbackRecord *record, int32_t mode);

/*
 * Delivers a user action: "install", "update", "uninstall", "retry",
 * "retryv2", "cancel", "launchApp", "checkForUpdate". An unknown name, a
 * missing record or name, no loaded backend, a missing data text (see
 * HostRequestRecord), or an action whose backend entry point is not bound
 * (a start whose binding failed part-way) is refused with 1: nothing is
 * called and the exit code is left as it was.
 *
 * The result says whether the backend took the action; operations that run
 * long ("install", "update", "uninstall", "checkForUpdate") report their
 * progress and their end through the progress callback, possibly before
 * this call returns.
 */
WQIM_API int32_t WQIM_CDECL ssim_UserAction(const HostRequestRecord *action);

/*
 * Answers a query into *result; preset *result to null.
 *   "isProductUpdateEnabled": a newly allocated wide string "true" or "false",
 *       from the malloc of the C run time the library is built with. On
 *       Linux that is the C library's: free() it. On Windows WQIM.dll uses
 *       msvcrt.dll: a host linked against msvcrt.dll (mingw-w64's default)
 *       calls free(); a host built against another C run time (MSVC's
 *       ucrtbase.dll, a static run time) must not pass it to its own free(),
 *       but to msvcrt.dll's, for example
 *       GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "free"); msvcrt.dll
 *       stays loaded as long as WQIM.dll is. wqim_free_answer() of
 *       "wqim_answer.h" does the right thing on each platform.
 *   "getAvailableUpdates", "checkConflictingProcess": filled by the backend
 *       in a form of its own, and freed as that backend documents (wqpim.h
 *       says it for the reference backend: as "isProductUpdateEnabled").
 * An unknown query name returns 0 and leaves *result unchanged. A missing
 * record, name, slot or data text, or an unbound entry point is refused with
 * 1 and leaves *result unchanged; so does a failed "isProductUpdateEnabled".
 * For the other two queries *result is the backend's to fill, on failure too.
 */
WQIM_API int32_t WQIM_CDECL ssim_GetInformation(const HostRequestRecord *query, void **result);

/*
 * Ends the workflow: the exit code and the summary into "Install.log", the
 * backend session terminated and the backend unloaded, "Install.log" closed,
 * and the log callback slot back to "Install.log"; returns 0. Every session
 * of the workflow is ended, an earlier start's included, and the progress
 * events still running are waited for before the backend is unloaded. From
 * a callback it is refused with 1.
 */
WQIM_API int32_t WQIM_CDECL ssim_endWorkflow(void);

#ifdef __cplusplus
}
#endif

#if defined(_WIN32) && !defined(_WIN64)
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define WQIM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define WQIM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
/* C99, C89 and C++98: an array of negative size where a check fails. */
#define WQIM_STATIC_ASSERT_NAME_(line) wqim_layout_check_##line
#define WQIM_STATIC_ASSERT_NAME(line) WQIM_STATIC_ASSERT_NAME_(line)
#define WQIM_STATIC_ASSERT(cond, msg) typedef char WQIM_STATIC_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif
WQIM_STATIC_ASSERT(sizeof(HostCallbackRecord) == 4, "HostCallbackRecord size");
WQIM_STATIC_ASSERT(offsetof(HostRequestRecord, data) == 4, "data offset");
WQIM_STATIC_ASSERT(offsetof(HostRequestRecord, reserved8) == 8, "reserved offset");
WQIM_STATIC_ASSERT(offsetof(HostRequestRecord, installFolder) == 0x1C, "installFolder offset");
WQIM_STATIC_ASSERT(offsetof(HostRequestRecord, name) == 0x20, "name offset");
WQIM_STATIC_ASSERT(offsetof(HostRequestRecord, installLanguage) == 0x24, "installLanguage offset");
WQIM_STATIC_ASSERT(sizeof(HostRequestRecord) == 40, "HostRequestRecord size");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, kind) == 4, "kind offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, errorCode) == 12, "errorCode offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, finalFlag) == 16, "finalFlag offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, messageXml) == 20, "messageXml offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, summaryPath) == 24, "summaryPath offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, messageText) == 28, "messageText offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, timeElapsed) == 32, "timeElapsed offset");
WQIM_STATIC_ASSERT(offsetof(HostProgressNotification, downloadSpeed) == 40, "downloadSpeed offset");
WQIM_STATIC_ASSERT(sizeof(HostProgressNotification) == 44, "HostProgressNotification size");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, progressType) == 4, "progressType offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, errorCode) == 8, "errorCode offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, overallProgressPercentage) == 12, "overall offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, downloadPercentage) == 16, "download offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, installPercentage) == 20, "install offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, downloadSpeed) == 24, "speed offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, sizeDownloaded) == 32, "sizeDownloaded offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, timeElapsed) == 40, "timeElapsed offset");
WQIM_STATIC_ASSERT(offsetof(BackendProgressRecord, genericProgressMessage) == 52, "message offset");
WQIM_STATIC_ASSERT(sizeof(BackendProgressRecord) == 56, "BackendProgressRecord size");
#undef WQIM_STATIC_ASSERT
#endif

#endif /* WQIM_H */
