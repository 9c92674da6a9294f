/*
 * The text of a log callback's line: its printf-style format, in the
 * interface's text type (wqim_char_t), expanded with its arguments by the
 * conventions of the Windows C run time, which the library and backends
 * write for on every platform (see wqim.h):
 *   %s %ls %ws      a wide string        %S %hs   a narrow (UTF-8) string
 *   %c %lc          a wide character     %C %hc   a narrow character
 *   %d %i %u %o %x %X, also with l or h: 32 bits (long has 32 bits on Windows)
 *   the same with ll or I64: 64 bits; with I, z or t: pointer-sized
 *   %e %E %f %F %g %G %a %A: a double    %p: a pointer    %%: a percent sign
 * Flags, width and precision are honoured. Anything else ends the
 * expansion: the rest of the format is copied as it stands.
 */
#ifndef WQIM_EXAMPLE_LOG_FORMAT_H
#define WQIM_EXAMPLE_LOG_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

#include "wqim.h"

/* Both write at most size - 1 bytes of UTF-8 and a terminating zero. */
void format_log_line(char *out, size_t size, const wqim_char_t *format, va_list args);
/* A text of the interface; null gives "". */
void text_to_utf8(char *out, size_t size, const wqim_char_t *text);

#endif
