/*
 * The twelve entry points a backend install library ("WQPIM.dll") exports
 * for WQIM, with the C calling convention. A backend author implements
 * these; WQIM binds them by name and calls them as described here.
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

/* Writes *session on result 0 and keeps log (possibly null) for its own lines. */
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
 * with the C run time's malloc, which the host frees with free():
 * "<AvailableUpdates><Update><Product>data</Product><Version>...</Version>
 * </Update></AvailableUpdates>" (data XML-escaped), or null when there are
 * no updates.
 */
typedef int32_t (WQIM_CDECL *WqpimGetAvailableUpdateInfoFn)(WqpimSession session, const wqim_char_t *data, void **result);
/* *enabled is preset to 0; non-zero on return means enabled. */
typedef int32_t (WQIM_CDECL *WqpimAreUpdatesEnabledFn)(uint8_t *enabled);
/*
 * reserved is always 0. The backend fills *result in a form of its own. The
 * reference backend stores null when nothing conflicts, otherwise a wide
 * string allocated with malloc (the host frees it with free()):
 * "<errorData><conflictingProcesses><process>name</process>...
 * </conflictingProcesses></errorData>", the document it also ends a run
 * with (error code 131).
 */
typedef int32_t (WQIM_CDECL *WqpimCheckAndReportConflictingProcessFn)(const wqim_char_t *data, void **result, int32_t reserved);
/* Result ignored. */
typedef int32_t (WQIM_CDECL *WqpimTerminateSessionFn)(WqpimSession session);

#ifdef __cplusplus
}
#endif

#endif /* WQPIM_H */
