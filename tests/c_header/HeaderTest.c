/* The public headers compile as C and the exports link from a C program. */
#include "wqim.h"
#include "wqpim.h"

#include <stddef.h>

static int32_t WQIM_CDECL progress(const HostProgressNotification *notification) {
    (void)notification;
    return 0;
}

int main(void) {
    HostCallbackRecord record = {progress};
    HostRequestRecord query = {0};
    void *slot = NULL;
    if (wqimSetLoggerFnPtr(NULL) != 0)
        return 1;
    /* No backend is installed: refusals, and a clean end. */
    if (ssim_GetInformation(&query, &slot) != 1)
        return 2;
    (void)record;
    if (ssim_endWorkflow() != 0)
        return 3;
    return 0;
}
