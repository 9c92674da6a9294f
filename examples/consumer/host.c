/*
 * A small host: it starts a workflow, installs a product, waits for the
 * final notification, asks whether updates are enabled and ends the
 * workflow. The library's and the backend's lines go into Install.log,
 * since no log callback is installed.
 *
 * The backend must be in the WQBox folder before the workflow starts (see
 * README.md); with the package's reference backend the request below
 * succeeds. The exit code is 0 when every step went as expected.
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdatomic.h>
#include <stdio.h>

#include "wqim.h"
#include "wqim_answer.h"

#ifdef _WIN32
#include <windows.h>
static void pause_briefly(void) { Sleep(10); }
#else
#include <time.h>
static void pause_briefly(void) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
}
#endif

/* Set on the backend's thread, read on the main thread. */
static atomic_int finished;
static atomic_int succeeded;

/* Plain ASCII is enough for this program's messages. */
static void print_text(const wqim_char_t *text) {
    for (; text && *text; ++text)
        putchar(*text < 0x80 ? (char)*text : '?');
}

/* Runs on the thread the backend reports on: note what is needed, return. */
static int WQIM_CDECL on_progress(const HostProgressNotification *n) {
    if (n->kind != WQIM_PROGRESS_KIND_FINAL) {
        printf("progress %5.1f%%\n", n->overallProgress);
        return 0;
    }
    /* The texts live only during this call: print them now. */
    printf("finished: %s, error code %d\nsummary:  ", n->finalFlag ? "succeeded" : "failed", (int)n->errorCode);
    print_text(n->summaryPath);
    putchar('\n');
    atomic_store(&succeeded, n->finalFlag == 1);
    atomic_store(&finished, 1);
    return 0;
}

static int wait_until_finished(void) {
    for (int waited = 0; waited < 30000; waited += 10) {
        if (atomic_load(&finished))
            return 1;
        pause_briefly();
    }
    return 0;
}

int main(void) {
    int ok = 1;
    HostCallbackRecord callbacks = {on_progress};
    if (ssim_startWorkflow(&callbacks) != WQIM_RESULT_SUCCESS) {
        puts("the workflow did not start: is the backend in the WQBox folder?");
        ssim_endWorkflow();
        return 1;
    }

    HostRequestRecord install = {0};
    install.name = WQIM_TEXT("install");
    install.data = WQIM_TEXT("<DriverInfo><RequestInfo><ProductCode>SKY-EDITOR</ProductCode>")
        WQIM_TEXT("</RequestInfo></DriverInfo>");
    install.installLanguage = WQIM_TEXT("en_US");
    ok &= ssim_UserAction(&install) == WQIM_RESULT_SUCCESS;
    ok &= wait_until_finished() && atomic_load(&succeeded);

    HostRequestRecord query = {0};
    query.name = WQIM_TEXT("isProductUpdateEnabled");
    void *answer = NULL;
    ok &= ssim_GetInformation(&query, &answer) == WQIM_RESULT_SUCCESS && answer;
    printf("updates enabled: ");
    print_text(answer);
    putchar('\n');
    /* Allocated with the malloc of the library's C run time, which may not
     * be this program's: wqim_answer.h frees it there. */
    wqim_free_answer(answer);

    /* Only after the operation's final notification. */
    ok &= ssim_endWorkflow() == WQIM_RESULT_SUCCESS;
    puts(ok ? "done" : "FAILED");
    return ok ? 0 : 1;
}
