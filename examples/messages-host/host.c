/*
 * A host that shows what the library tells it: the library's and the
 * backend's log lines, through a log callback of its own (log_format.c
 * expands their formats), and the fields of every progress message
 * (message_xml.c reads them; docs/MESSAGES.md lists them). It installs one
 * product and ends the workflow.
 *
 * The backend must be in the WQBox folder before the workflow starts. With
 * the package's reference backend a first argument names its scenario, for
 * example "conflict" or "failure:1603" (reference-backend/README.md). The
 * exit code is 0 when the install succeeded and both the log lines and the
 * messages came as this program expects them.
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "log_format.h"
#include "message_xml.h"
#include "wqim.h"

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

/* Set on the library's and the backend's threads, read on the main thread. */
static atomic_int finished;
static atomic_int succeeded;
static atomic_int version_logged;
static atomic_int messages_read;

static const char *level_name(int32_t level) {
    switch (level) {
    case WQIM_LEVEL_TRACE: return "TRACE";
    case WQIM_LEVEL_DEBUG: return "DEBUG";
    case WQIM_LEVEL_INFO: return "INFO";
    case WQIM_LEVEL_WARN: return "WARN";
    case WQIM_LEVEL_ERROR: return "ERROR";
    case WQIM_LEVEL_FATAL: return "FATAL";
    default: return "ALL";
    }
}

/* Any thread, several at once: everything here is local, and one printf
 * writes the whole line. The texts live only during the call. */
static int WQIM_CDECL on_log(int32_t level, const wqim_char_t *module, const wqim_char_t *component,
                             const wqim_char_t *extra1, const wqim_char_t *extra2, const wqim_char_t *format, ...) {
    (void)extra1;
    (void)extra2;
    char text[2048], module_text[64], component_text[64];
    va_list args;
    va_start(args, format);
    format_log_line(text, sizeof text, format, args);
    va_end(args);
    text_to_utf8(module_text, sizeof module_text, module);
    text_to_utf8(component_text, sizeof component_text, component);
    printf("log  %-5s %s/%s: %s\n", level_name(level), module_text, component_text, text);
    if (strcmp(module_text, "WQIM") == 0 && strstr(text, " Version: " WQIM_VERSION_STRING))
        atomic_store(&version_logged, 1);
    return 0;
}

static void print_program(const char *name) { printf("       running: %s\n", name); }

/* The thread the backend reports on: read what is needed now, return. */
static int WQIM_CDECL on_progress(const HostProgressNotification *n) {
    char xml[16384], name[64], type[16], size[32], message[1024];
    text_to_utf8(xml, sizeof xml, n->messageXml);
    if (message_field(xml, "MsgName", name, sizeof name) && strcmp(name, "wqpimProgressCallback") == 0)
        atomic_store(&messages_read, 1);
    message_field(xml, "progressType", type, sizeof type);
    message_field(xml, "sizeDownloaded", size, sizeof size);
    message_field(xml, "genericProgressMessage", message, sizeof message);
    if (n->kind != WQIM_PROGRESS_KIND_FINAL) {
        /* Percentages 0 to 100, seconds, bytes and bytes a second. */
        printf("%-4s %5.1f%%  type %s  %s bytes  %.0f bytes/s  %.1f s  %s\n",
               n->kind == WQIM_PROGRESS_KIND_STATUS ? "step" : "info", n->overallProgress, type, size,
               n->downloadSpeed, n->timeElapsed, message);
        return 0;
    }
    char text[2048], summary[1024];
    text_to_utf8(text, sizeof text, n->messageText);
    text_to_utf8(summary, sizeof summary, n->summaryPath);
    printf("end  %s, error code %d\n", n->finalFlag ? "succeeded" : "failed", (int)n->errorCode);
    if (n->errorCode != 131 || !conflicting_programs(text, print_program))
        printf("       %s\n", text);
    printf("       summary: %s\n", summary);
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

/* The request document, with the reference backend's scenario if given. */
static void build_request(wqim_char_t *out, size_t size, const char *scenario) {
    char text[512];
    snprintf(text, sizeof text,
             "<DriverInfo><RequestInfo><ProductCode>SKY-EDITOR</ProductCode>%s%s%s</RequestInfo></DriverInfo>",
             scenario ? "<BackendScenario>" : "", scenario ? scenario : "", scenario ? "</BackendScenario>" : "");
    size_t i = 0;
    for (; text[i] && i + 1 < size; ++i)
        out[i] = (wqim_char_t)(unsigned char)text[i]; /* ASCII */
    out[i] = 0;
}

int main(int argc, char **argv) {
    /* Before the start: the backend receives the callback with its session. */
    wqimSetLoggerFnPtr(on_log);
    HostCallbackRecord callbacks = {on_progress};
    if (ssim_startWorkflow(&callbacks) != WQIM_RESULT_SUCCESS) {
        puts("the workflow did not start: is the backend in the WQBox folder?");
        ssim_endWorkflow();
        return 1;
    }
    wqim_char_t request[600];
    build_request(request, sizeof request / sizeof request[0], argc > 1 ? argv[1] : NULL);
    HostRequestRecord install = {0};
    install.name = WQIM_TEXT("install");
    install.data = request;
    int ok = ssim_UserAction(&install) == WQIM_RESULT_SUCCESS;
    ok &= wait_until_finished() && atomic_load(&succeeded);

    /* Only after the operation's final notification. */
    ssim_endWorkflow();
    ok &= atomic_load(&version_logged) && atomic_load(&messages_read);
    puts(ok ? "done" : "FAILED");
    return ok ? 0 : 1;
}
