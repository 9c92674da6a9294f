/* A backend with 3 of the 12 entry points: a start must fail and name the
 * nine that are missing. */
#include "wqpim.h"

int32_t WQIM_CDECL wqpimCreateSession(WqpimSession *session, HostLogCallback log, int32_t mode) {
    (void)log;
    (void)mode;
    *session = (WqpimSession)1;
    return 0;
}

int32_t WQIM_CDECL wqpimInstallProduct(WqpimSession session, const wqim_char_t *request,
                                       BackendProgressCallback progress) {
    (void)session;
    (void)request;
    (void)progress;
    return 0;
}

int32_t WQIM_CDECL wqpimTerminateSession(WqpimSession session) {
    (void)session;
    return 0;
}
