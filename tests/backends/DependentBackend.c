/* A backend that cannot be loaded: it needs test_backend_dependency, which
 * the loader does not find. */
#include "wqpim.h"

#ifdef _WIN32
__declspec(dllimport)
#endif
int testDependencyAnswer(void);

int32_t WQIM_CDECL wqpimCreateSession(WqpimSession *session, HostLogCallback log, int32_t mode) {
    (void)log;
    (void)mode;
    *session = (WqpimSession)1;
    return testDependencyAnswer() == 42 ? 0 : 1;
}
