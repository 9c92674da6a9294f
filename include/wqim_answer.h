/*
 * WQIM install manager: freeing an answer of ssim_GetInformation the right
 * way, whatever C run time the host is built with. Header only; it adds no
 * export to the library.
 *
 * The library allocates the answer of "isProductUpdateEnabled" with the
 * malloc of its own C run time: glibc's on Linux, msvcrt.dll's on Windows
 * (WQIM.dll links the mingw-w64 run time, which allocates there). The
 * reference backend allocates its answers of "getAvailableUpdates" and
 * "checkConflictingProcess" the same way. A host built with MSVC, clang-cl
 * or the Universal C run time has a heap of its own: its free() must not
 * see these answers. wqim_free_answer() hands an answer to the free() that
 * belongs to it: glibc's on Linux, msvcrt.dll's on Windows, which it finds
 * with GetProcAddress (msvcrt.dll stays loaded as long as WQIM.dll is).
 *
 *   void *answer = NULL;
 *   if (ssim_GetInformation(&query, &answer) == 0 && answer) {
 *       ... read it as wqim_char_t text ...
 *       wqim_free_answer(answer);
 *   }
 *
 * On Windows this header includes <windows.h>; a program that declares
 * GetModuleHandleW and GetProcAddress itself (one without the SDK's
 * headers) defines WQIM_ANSWER_NO_WINDOWS_H first. It builds as C89 and
 * later and as C++98 and later, as wqim.h does.
 */
#ifndef WQIM_ANSWER_H
#define WQIM_ANSWER_H

#include "wqim.h"

#ifdef _WIN32
#ifndef WQIM_ANSWER_NO_WINDOWS_H
#include <windows.h>
#endif
#else
#include <stdlib.h>
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define WQIM_ANSWER_INLINE_ static inline
#elif defined(__GNUC__)
#define WQIM_ANSWER_INLINE_ static __inline__ __attribute__((unused))
#elif defined(_MSC_VER)
#define WQIM_ANSWER_INLINE_ static __inline
#else
#define WQIM_ANSWER_INLINE_ static
#endif

/* Frees an answer of ssim_GetInformation allocated by the library (or by a
 * backend that allocates as it does); null is left alone. On Windows an
 * answer is left unfreed, rather than freed wrongly, where msvcrt.dll is not
 * loaded, which happens only when WQIM.dll is not. */
WQIM_ANSWER_INLINE_ void wqim_free_answer(void *answer) {
#ifdef _WIN32
    typedef void(__cdecl * wqim_free_function)(void *);
    wqim_free_function release = 0;
    if (!answer)
        return;
    if (GetModuleHandleW(L"msvcrt.dll"))
        release = (wqim_free_function)(void (*)(void))GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "free");
    if (release)
        release(answer);
#else
    free(answer);
#endif
}

#endif /* WQIM_ANSWER_H */
