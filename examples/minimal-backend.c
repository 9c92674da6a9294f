/*
 * A minimal backend: the twelve entry points WQIM binds, in C, installing
 * nothing. Build it as a shared library named WQPIM.dll (Windows) or
 * libwqpim.so (Linux) and put it into the WQBox folder (docs/BACKEND.md).
 *
 * Every long operation reports synchronously, during the call: one status
 * record half way, then the final record. A real backend does the work on a
 * thread of its own and returns at once; it reports from there in the same
 * way and stops that thread in wqpimTerminateSession.
 */
#include <stdlib.h>
#include <string.h>

#include "wqpim.h"

typedef struct Session {
    HostLogCallback log; /* may be null: then the backend logs nothing */
    int32_t mode;
} Session;

#define LOG(session, level, ...)                                                       \
    do {                                                                               \
        if ((session)->log)                                                            \
            (session)->log((level), WQIM_TEXT("WQPIM"), WQIM_TEXT("MinimalBackend"),   \
                           WQIM_TEXT(""), WQIM_TEXT(""), __VA_ARGS__);                 \
    } while (0)

/* One operation from start to end: a status record, then the final one. */
static void report(BackendProgressCallback progress, const wqim_char_t *message) {
    BackendProgressRecord record;
    memset(&record, 0, sizeof record);
    record.sessionID = WQIM_TEXT("minimal");
    record.progressType = WQPIM_PROGRESS_INSTALL;
    record.overallProgressPercentage = 50.0f;
    record.installPercentage = 50.0f;
    record.genericProgressMessage = WQIM_TEXT("half way");
    progress(&record); /* the record is read during the call only */

    record.progressType = WQPIM_PROGRESS_SUCCEEDED;
    record.overallProgressPercentage = 100.0f;
    record.installPercentage = 100.0f;
    record.genericProgressMessage = message;
    progress(&record);
}

static int32_t run(WqpimSession handle, const wqim_char_t *text, BackendProgressCallback progress,
                   const wqim_char_t *what) {
    Session *session = (Session *)handle;
    if (!session || !text || !progress)
        return WQPIM_RESULT_UNAVAILABLE;
    LOG(session, WQIM_LEVEL_INFO, WQIM_TEXT("%s: %s"), what, text);
    report(progress, what);
    return WQPIM_RESULT_SUCCESS;
}

int32_t WQIM_CDECL wqpimCreateSession(WqpimSession *handle, HostLogCallback log, int32_t mode) {
    Session *session = (Session *)malloc(sizeof *session);
    if (!handle || !session) {
        free(session);
        return WQPIM_RESULT_UNAVAILABLE;
    }
    session->log = log;
    session->mode = mode;
    LOG(session, WQIM_LEVEL_INFO, WQIM_TEXT("session opened, mode %d"), mode);
    *handle = session;
    return WQPIM_RESULT_SUCCESS;
}

int32_t WQIM_CDECL wqpimInstallProduct(WqpimSession session, const wqim_char_t *request,
                                       BackendProgressCallback progress) {
    return run(session, request, progress, WQIM_TEXT("installed"));
}

int32_t WQIM_CDECL wqpimUnInstallProduct(WqpimSession session, const wqim_char_t *data,
                                         BackendProgressCallback progress) {
    return run(session, data, progress, WQIM_TEXT("uninstalled"));
}

/* Nothing is ever left running here, so there is nothing to cancel or retry. */
int32_t WQIM_CDECL wqpimControlProgress(WqpimSession handle, int32_t code, const wqim_char_t *text) {
    Session *session = (Session *)handle;
    (void)text;
    if (!session || (code != WQPIM_CONTROL_CANCEL && code != WQPIM_CONTROL_RETRY))
        return WQPIM_RESULT_UNAVAILABLE;
    LOG(session, WQIM_LEVEL_INFO, WQIM_TEXT("control code %d: nothing is running"), code);
    return WQPIM_RESULT_SUCCESS;
}

int32_t WQIM_CDECL wqpimLaunchProduct(WqpimSession handle, const wqim_char_t *data, void *reserved) {
    Session *session = (Session *)handle;
    (void)reserved;
    if (!session || !data)
        return WQPIM_RESULT_UNAVAILABLE;
    LOG(session, WQIM_LEVEL_INFO, WQIM_TEXT("launch %s"), data);
    return WQPIM_RESULT_SUCCESS;
}

int32_t WQIM_CDECL wqpimCheckForUpdate(WqpimSession session, const wqim_char_t *data,
                                       BackendProgressCallback progress) {
    return run(session, data, progress, WQIM_TEXT("checked for updates"));
}

/* The answer is the host's to free, with the free() of this library's C run
 * time; WQIM hands it on untouched. */
int32_t WQIM_CDECL wqpimGetAvailableUpdateInfo(WqpimSession session, const wqim_char_t *data, void **result) {
    static const wqim_char_t answer[] = WQIM_TEXT("<AvailableUpdates/>");
    if (!session || !data || !result)
        return WQPIM_RESULT_UNAVAILABLE;
    *result = malloc(sizeof answer);
    if (!*result)
        return WQPIM_RESULT_UNAVAILABLE;
    memcpy(*result, answer, sizeof answer);
    return WQPIM_RESULT_SUCCESS;
}

int32_t WQIM_CDECL wqpimAreUpdatesEnabled(uint8_t *enabled) {
    if (!enabled)
        return WQPIM_RESULT_UNAVAILABLE;
    *enabled = 1;
    return WQPIM_RESULT_SUCCESS;
}

/* Null: nothing conflicts. */
int32_t WQIM_CDECL wqpimCheckAndReportConflictingProcess(const wqim_char_t *data, void **result, int32_t reserved) {
    (void)reserved;
    if (!data || !result)
        return WQPIM_RESULT_UNAVAILABLE;
    *result = NULL;
    return WQPIM_RESULT_SUCCESS;
}

int32_t WQIM_CDECL wqpimTerminateSession(WqpimSession handle) {
    Session *session = (Session *)handle;
    if (!session)
        return WQPIM_RESULT_UNAVAILABLE;
    LOG(session, WQIM_LEVEL_INFO, WQIM_TEXT("session closed"));
    free(session);
    return WQPIM_RESULT_SUCCESS;
}

/* WQIM binds these two but never calls them; they must exist all the same. */
int32_t WQIM_CDECL wqpimDownloadProduct(WqpimSession session, const wqim_char_t *request,
                                        BackendProgressCallback progress) {
    (void)session, (void)request, (void)progress;
    return WQPIM_RESULT_UNAVAILABLE;
}

int32_t WQIM_CDECL wqpimRepairProduct(WqpimSession session, const wqim_char_t *request,
                                      BackendProgressCallback progress) {
    (void)session, (void)request, (void)progress;
    return WQPIM_RESULT_UNAVAILABLE;
}
