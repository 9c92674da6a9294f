/*
 * The twelve entry points a backend install library ("WQPIM.dll" on
 * Windows, "libwqpim.so" on Linux) exports for WQIM, with the C calling
 * convention. A backend author implements these; WQIM finds the library in
 * the WQBox folder, binds all twelve by name (binding fails if one is
 * missing, even one never called) and calls them as described here.
 *
 * Threads. WQIM calls every entry point on the thread of the host's export
 * that needs it, one call at a time. A backend reports the progress of an
 * operation through the BackendProgressCallback it was given, on any thread
 * of its own or during the call itself, and ends each operation with one
 * final record (WQPIM_PROGRESS_FAILED or WQPIM_PROGRESS_SUCCEEDED). The
 * callback reaches the host's progress callback on that same thread before
 * it returns, so it may take a while, and the backend must not hold a lock
 * there that the entry points need. wqpimTerminateSession must stop the
 * session's threads: once it has returned, nothing may report any more, and
 * the library may be unloaded.
 *
 * Memory. Every text WQIM passes is valid during the call only; copy what
 * is to be kept. The progress record and its texts are read during the
 * callback only. Answers stored into a host's result slot are the backend's
 * own: the host frees them as the backend documents.
 */
#ifndef WQPIM_H
#define WQPIM_H

#include "wqim.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *WqpimSession;

/* Results of the entry points. Any other non-zero result is the backend's own
 * error, passed to the host unchanged and kept as the workflow's exit code. */
enum {
    WQPIM_RESULT_SUCCESS = 0,
    WQPIM_RESULT_UNAVAILABLE = 101 /* reported to the host as 1 */
};

/* The mode ssim_startWorkflow passes to wqpimCreateSession; other modes come
 * from ssim_startWorkflowWithMode unchanged and mean what the backend says. */
enum { WQPIM_MODE_DEFAULT = 1 };

/* progressType of a BackendProgressRecord. A value not listed here is an
 * ordinary progress event (notification kind 2); the reference backend
 * reports download progress with 1. */
enum {
    WQPIM_PROGRESS_DOWNLOAD = 1,
    WQPIM_PROGRESS_INSTALL = 2,   /* notification kind 3 */
    WQPIM_PROGRESS_STATUS = 4,    /* notification kind 3 */
    WQPIM_PROGRESS_FAILED = 8,    /* final: notification kind 4, final flag 0 */
    WQPIM_PROGRESS_SUCCEEDED = 16 /* final: notification kind 4, final flag 1 */
};

/* errorCode of a final event stopped by running programs; its
 * genericProgressMessage is an "errorData" document naming them. */
enum { WQPIM_ERROR_CONFLICTING_PROCESSES = 131 };

/* Codes of wqpimControlProgress. */
enum {
    WQPIM_CONTROL_CANCEL = 2,
    WQPIM_CONTROL_RETRY = 3
};

/* Writes *session on result 0 and keeps log (possibly null) for its own lines;
 * log stays valid until wqpimTerminateSession. */
typedef int32_t (WQIM_CDECL *WqpimCreateSessionFn)(WqpimSession *session, HostLogCallback log, int32_t mode);
/* "install" and "update": the rewritten request document. */
typedef int32_t (WQIM_CDECL *WqpimInstallProductFn)(WqpimSession session, const wqim_char_t *request, BackendProgressCallback progress);
/* Bound but never called; WQIM assumes the install form. */
typedef int32_t (WQIM_CDECL *WqpimDownloadProductFn)(WqpimSession session, const wqim_char_t *request, BackendProgressCallback progress);
typedef int32_t (WQIM_CDECL *WqpimUnInstallProductFn)(WqpimSession session, const wqim_char_t *data, BackendProgressCallback progress);
/* Bound but never called; WQIM assumes the install form. */
typedef int32_t (WQIM_CDECL *WqpimRepairProductFn)(WqpimSession session, const wqim_char_t *request, BackendProgressCallback progress);
/* code 3 retries, code 2 cancels; text is never null. */
typedef int32_t (WQIM_CDECL *WqpimControlProgressFn)(WqpimSession session, int32_t code, const wqim_char_t *text);
/* reserved is always null. */
typedef int32_t (WQIM_CDECL *WqpimLaunchProductFn)(WqpimSession session, const wqim_char_t *data, void *reserved);
typedef int32_t (WQIM_CDECL *WqpimCheckForUpdateFn)(WqpimSession session, const wqim_char_t *data, BackendProgressCallback progress);
/*
 * On result 0 *result holds the answer; null counts as no answer. The form
 * is the backend's own. The reference backend stores a wide string allocated
 * with the C run time's malloc (on Windows msvcrt.dll's, freed as wqim.h
 * says for "isProductUpdateEnabled"):
 * "<AvailableUpdates><Update><Product>data</Product><Version>...</Version>
 * </Update></AvailableUpdates>" (data XML-escaped), or null when there are
 * no updates.
 */
typedef int32_t (WQIM_CDECL *WqpimGetAvailableUpdateInfoFn)(WqpimSession session, const wqim_char_t *data, void **result);
/* *enabled is preset to 0; non-zero on return means enabled. No session. */
typedef int32_t (WQIM_CDECL *WqpimAreUpdatesEnabledFn)(uint8_t *enabled);
/*
 * reserved is always 0; no session. The backend fills *result in a form of
 * its own. The reference backend stores null when nothing conflicts,
 * otherwise a wide string allocated as for wqpimGetAvailableUpdateInfo:
 * "<errorData><conflictingProcesses><process>name</process>...
 * </conflictingProcesses></errorData>", the document it also ends a run
 * with (error code 131).
 */
typedef int32_t (WQIM_CDECL *WqpimCheckAndReportConflictingProcessFn)(const wqim_char_t *data, void **result, int32_t reserved);
/* Result ignored. Called by ssim_endWorkflow before the library is unloaded. */
typedef int32_t (WQIM_CDECL *WqpimTerminateSessionFn)(WqpimSession session);

/*
 * The twelve entry points by name, for a backend to implement: a definition
 * that does not match its declaration here does not compile. WQIM itself
 * binds them by the pointer types above and leaves these out; so does any
 * file that defines WQPIM_NO_PROTOTYPES (a backend whose two uncalled
 * entry points take arguments of its own, say).
 *
 * WQPIM_API exports a definition: dllexport on Windows (cdecl names are
 * exported undecorated, as WQIM looks them up), default visibility
 * elsewhere. Define it before including this file to export otherwise,
 * for example through a .def file.
 */
#ifndef WQPIM_API
#ifdef _WIN32
#define WQPIM_API __declspec(dllexport)
#else
#define WQPIM_API __attribute__((visibility("default")))
#endif
#endif

#if !defined(WQIM_BUILDING_LIBRARY) && !defined(WQPIM_NO_PROTOTYPES)
WQPIM_API int32_t WQIM_CDECL wqpimCreateSession(WqpimSession *session, HostLogCallback log, int32_t mode);
WQPIM_API int32_t WQIM_CDECL wqpimInstallProduct(WqpimSession session, const wqim_char_t *request, BackendProgressCallback progress);
WQPIM_API int32_t WQIM_CDECL wqpimDownloadProduct(WqpimSession session, const wqim_char_t *request, BackendProgressCallback progress);
WQPIM_API int32_t WQIM_CDECL wqpimUnInstallProduct(WqpimSession session, const wqim_char_t *data, BackendProgressCallback progress);
WQPIM_API int32_t WQIM_CDECL wqpimRepairProduct(WqpimSession session, const wqim_char_t *request, BackendProgressCallback progress);
WQPIM_API int32_t WQIM_CDECL wqpimControlProgress(WqpimSession session, int32_t code, const wqim_char_t *text);
WQPIM_API int32_t WQIM_CDECL wqpimLaunchProduct(WqpimSession session, const wqim_char_t *data, void *reserved);
WQPIM_API int32_t WQIM_CDECL wqpimCheckForUpdate(WqpimSession session, const wqim_char_t *data, BackendProgressCallback progress);
WQPIM_API int32_t WQIM_CDECL wqpimGetAvailableUpdateInfo(WqpimSession session, const wqim_char_t *data, void **result);
WQPIM_API int32_t WQIM_CDECL wqpimAreUpdatesEnabled(uint8_t *enabled);
WQPIM_API int32_t WQIM_CDECL wqpimCheckAndReportConflictingProcess(const wqim_char_t *data, void **result, int32_t reserved);
WQPIM_API int32_t WQIM_CDECL wqpimTerminateSession(WqpimSession session);
#endif

#ifdef __cplusplus
}
#endif

#endif /* WQPIM_H */
