/* A backend that needs test_backend_dependency: it loads only where the
 * loader finds that library (beside it in WQBox, on Windows), and binds
 * then, as it has all twelve entry points. */
#include "wqpim.h"

#ifdef _WIN32
/* Marks the function declared after the #endif as imported from another DLL; other platforms need
   only the plain declaration. */
__declspec(dllimport)
#endif
int testDependencyAnswer(void);

/* Holds the file's one call into the dependency. Without it nothing here would refer to that
   library, and a linker could drop it from what the backend needs at load. */
int32_t WQIM_CDECL wqpimCreateSession(WqpimSession *session, HostLogCallback log, int32_t mode) {
    (void)log;
    (void)mode;
    *session = (WqpimSession)1;
    /* An answer of 42 gives 0, anything else 1; the session slot is already set to 1 in both
       cases. */
    return testDependencyAnswer() == 42 ? 0 : 1;
}

/* Expands to a whole function definition, so its uses take no semicolon. The callback is never
   called: a caller gets 0 and no progress event. */
#define UNUSED_OPERATION(name)                                                                                       \
    int32_t WQIM_CDECL name(WqpimSession session, const wqim_char_t *text, BackendProgressCallback progress) {     \
        (void)session;                                                                                               \
        (void)text;                                                                                                  \
        (void)progress;                                                                                              \
        return 0;                                                                                                    \
    }
UNUSED_OPERATION(wqpimInstallProduct)
UNUSED_OPERATION(wqpimDownloadProduct)
UNUSED_OPERATION(wqpimUnInstallProduct)
UNUSED_OPERATION(wqpimRepairProduct)
UNUSED_OPERATION(wqpimCheckForUpdate)

int32_t WQIM_CDECL wqpimControlProgress(WqpimSession session, int32_t code, const wqim_char_t *text) {
    (void)session;
    (void)code;
    (void)text;
    return 0;
}

int32_t WQIM_CDECL wqpimLaunchProduct(WqpimSession session, const wqim_char_t *data, void *reserved) {
    (void)session;
    (void)data;
    (void)reserved;
    return 0;
}

/* Success with a null result; the slot is written unchecked, so it must be valid. */
int32_t WQIM_CDECL wqpimGetAvailableUpdateInfo(WqpimSession session, const wqim_char_t *data, void **result) {
    (void)session;
    (void)data;
    *result = 0;
    return 0;
}

int32_t WQIM_CDECL wqpimAreUpdatesEnabled(uint8_t *enabled) {
    *enabled = 0;
    return 0;
}

/* Unlike wqpimGetAvailableUpdateInfo, leaves the slot untouched, so the caller's earlier value
   stands after the 0. */
int32_t WQIM_CDECL wqpimCheckAndReportConflictingProcess(const wqim_char_t *data, void **result, int32_t reserved) {
    (void)data;
    (void)result;
    (void)reserved;
    return 0;
}

/* The session is the constant 1, not an allocation, so there is nothing to release. */
int32_t WQIM_CDECL wqpimTerminateSession(WqpimSession session) {
    (void)session;
    return 0;
}
