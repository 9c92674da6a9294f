/*
 * Turns a wide printf-style format and its arguments into bounded UTF-8. format_log_line walks the
 * format once: literal runs are converted directly, a number's directive is rebuilt in narrow form
 * for snprintf, and texts and characters are converted here and padded by put_padded. Output goes
 * through put, which drops what no longer fits. Arguments are read in the format's order, so each
 * directive must take the type the caller passed, or those after it come out wrong.
 */
#include "log_format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* A write position in a caller's buffer. at and left move together, so at + left stays on the byte
   kept for the terminating zero. */
typedef struct Output {
    char *at;
    size_t left; /* bytes that may still be written, the terminating zero not counted */
} Output;

static void put(Output *out, const char *bytes, size_t count) {
    if (count > out->left)
        count = out->left;
    memcpy(out->at, bytes, count);
    out->at += count;
    out->left -= count;
}

/* Returns the number of bytes and adds no terminating zero. U+20AC takes the three-byte branch and
   gives E2 82 AC. */
static size_t utf8_of(uint32_t code, char bytes[4]) {
    if (code < 0x80) {
        bytes[0] = (char)code;
        return 1;
    }
    if (code < 0x800) {
        bytes[0] = (char)(0xC0 | (code >> 6));
        bytes[1] = (char)(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        bytes[0] = (char)(0xE0 | (code >> 12));
        bytes[1] = (char)(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = (char)(0x80 | (code & 0x3F));
        return 3;
    }
    bytes[0] = (char)(0xF0 | (code >> 18));
    bytes[1] = (char)(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = (char)(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = (char)(0x80 | (code & 0x3F));
    return 4;
}

/* UTF-16 units as UTF-8, at most limit units (a negative limit: all); an
 * unpaired surrogate becomes U+FFFD. */
static void put_wide(Output *out, const wqim_char_t *text, long limit) {
    for (long i = 0; text[i] && (limit < 0 || i < limit); ++i) {
        uint32_t code = (uint16_t)text[i];
        /* A pair counts only when its second half lies within limit too. Reading text[i + 1] is in
           bounds because text[i] is not zero: at worst it is the terminator, which is no second
           half. */
        if (code >= 0xD800 && code < 0xDC00 && (limit < 0 || i + 1 < limit) && (uint16_t)text[i + 1] >= 0xDC00 &&
            (uint16_t)text[i + 1] < 0xE000) {
            /* D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step keeps the second
               half from being read again. */
            code = 0x10000 + ((code - 0xD800) << 10) + ((uint16_t)text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        char bytes[4];
        put(out, bytes, utf8_of(code, bytes));
    }
}

/* The same into a buffer of its own: its length in bytes. */
static size_t wide_to_utf8(const wqim_char_t *text, long limit, char *buffer, size_t size) {
    /* size must be at least 1, or size - 1 wraps round; text_to_utf8 checks this before calling. */
    Output out = {buffer, size - 1};
    put_wide(&out, text, limit);
    *out.at = '\0';
    return (size_t)(out.at - buffer);
}

void text_to_utf8(char *out, size_t size, const wqim_char_t *text) {
    if (size)
        wide_to_utf8(text ? text : WQIM_TEXT(""), -1, out, size);
}

/* Pads to a width counted in UTF-8 bytes: length 2 and width 5 give three spaces. Padding in front
   uses pad up, so the second loop then adds nothing. */
static void put_padded(Output *out, const char *text, size_t length, int width, int left) {
    size_t pad = width > 0 && (size_t)width > length ? (size_t)width - length : 0;
    if (!left)
        for (; pad; --pad)
            put(out, " ", 1);
    put(out, text, length);
    for (; pad; --pad)
        put(out, " ", 1);
}

/* A width or precision: digits, or "*" for the next argument. */
static int read_count(const wqim_char_t **p, va_list *args) {
    if (**p == '*') {
        ++*p;
        return va_arg(*args, int);
    }
    /* Without digits the count is 0, so "%.f" means precision 0. */
    int count = 0;
    while (**p >= '0' && **p <= '9')
        count = count * 10 + (*(*p)++ - '0');
    return count;
}

/* Completes the snprintf directive whose flags fill it up to at. */
static void finish_directive(char *directive, size_t at, size_t size, int width, int precision, const char *tail) {
    /* A width of 0 or a negative precision is left out. "%-" with width 8, precision 2 and tail
       "f" becomes "%-8.2f". */
    char numbers[24] = "";
    if (width > 0 && precision >= 0)
        snprintf(numbers, sizeof numbers, "%d.%d", width, precision);
    else if (width > 0)
        snprintf(numbers, sizeof numbers, "%d", width);
    else if (precision >= 0)
        snprintf(numbers, sizeof numbers, ".%d", precision);
    snprintf(directive + at, size - at, "%s%s", numbers, tail);
}

void format_log_line(char *buffer, size_t size, const wqim_char_t *format, va_list arguments) {
    /* A copy of its own: read through a pointer, which a parameter of this type cannot give. */
    va_list args;
    va_copy(args, arguments);
    Output out = {buffer, size ? size - 1 : 0};
    char piece[512];
    for (const wqim_char_t *p = format; p && *p && size;) {
        if (*p != '%') {
            /* The run is passed on whole, because put_wide can join a surrogate pair only when it
               sees both halves. */
            long run = 0;
            while (p[run] && p[run] != '%')
                ++run;
            put_wide(&out, p, run);
            p += run;
            continue;
        }
        const wqim_char_t *start = p++;
        char directive[32] = "%";
        size_t at = 1;
        /* The test for zero is needed because strchr would also find the terminator of its list.
           Stopping at 8 keeps room in directive for the numbers and the conversion. */
        while (*p && *p < 0x80 && strchr("-+ #0", (int)*p) && at < 8)
            directive[at++] = (char)*p++;
        const int left = strchr(directive, '-') != NULL;
        const int width = read_count(&p, &args);
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = read_count(&p, &args);
        }
        /* Lengths: 64 for ll and I64, -1 for pointer-sized, 16 for a narrow
         * text or character (h), 32 otherwise. */
        int bits = 32;
        if (p[0] == 'l' && p[1] == 'l') {
            bits = 64;
            p += 2;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            bits = 64;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (*p == 'I' || *p == 'z' || *p == 't') {
            bits = -1;
            ++p;
        } else if (*p == 'j') {
            bits = 64;
            ++p;
        } else if (*p == 'h') {
            bits = 16;
            p += p[1] == 'h' ? 2 : 1;
        } else if (*p == 'l' || *p == 'w' || *p == 'L') {
            /* bits stays 32 for l, so %ld reads 32 bits even where the platform's long has 64. */
            ++p;
        }
        const char conversion = *p ? (char)*p++ : '\0';
        int length = 0;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const int is_signed = conversion == 'd' || conversion == 'i';
            /* The value is widened to long long, so the rebuilt directive has ll whatever the
               format said: "%5d" becomes "%5lld". */
            char tail[4] = {'l', 'l', conversion, '\0'};
            long long value;
            if (bits == 64)
                value = is_signed ? (long long)va_arg(args, int64_t) : (long long)va_arg(args, uint64_t);
            else if (bits == -1)
                value = is_signed ? (long long)va_arg(args, intptr_t) : (long long)va_arg(args, uintptr_t);
            else
                value = is_signed ? (long long)va_arg(args, int32_t) : (long long)va_arg(args, uint32_t);
            /* A short arrives promoted to int and is cut back here: 65535 prints as -1 with %hd. */
            if (bits == 16)
                value = is_signed ? (short)value : (unsigned short)value;
            finish_directive(directive, at, sizeof directive, width, precision, tail);
            length = snprintf(piece, sizeof piece, directive, value);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const double value = va_arg(args, double);
            const char tail[2] = {conversion, '\0'};
            finish_directive(directive, at, sizeof directive, width, precision, tail);
            length = snprintf(piece, sizeof piece, directive, value);
            break;
        }
        case 'p':
            length = snprintf(piece, sizeof piece, "%p", va_arg(args, void *));
            break;
        case 'c':
        case 'C': {
            /* A narrow character is cut to 0 to 255 and encoded as that code point, so byte E9
               becomes C3 A9. */
            const int wide = conversion == 'c' ? bits != 16 : 0;
            const int unit = va_arg(args, int);
            const wqim_char_t text[2] = {(wqim_char_t)(wide ? unit : (unsigned char)unit), 0};
            put_padded(&out, piece, wide_to_utf8(text, -1, piece, sizeof piece), width, left);
            continue;
        }
        case 's':
        case 'S': {
            /* In a wide format %s is wide and %S narrow; h makes either narrow. */
            const int wide = conversion == 's' && bits != 16;
            if (wide) {
                const wqim_char_t *text = va_arg(args, const wqim_char_t *);
                if (!text)
                    text = WQIM_TEXT("(null)");
                /* Only padding needs the length beforehand. Without a width the text bypasses
                   piece and its limit of 511 bytes. */
                if (width == 0) {
                    put_wide(&out, text, precision);  /* any length */
                    continue;
                }
                length = (int)wide_to_utf8(text, precision, piece, sizeof piece);
            } else {
                const char *text = va_arg(args, const char *);
                if (!text)
                    text = "(null)";
                if (width == 0) {
                    size_t count = 0;
                    while (text[count] && (precision < 0 || count < (size_t)precision))
                        ++count;
                    put(&out, text, count);
                    continue;
                }
                length = snprintf(piece, sizeof piece, "%.*s", precision < 0 ? (int)sizeof piece : precision, text);
            }
            /* snprintf returns the length it wanted: a 600-byte narrow text without precision
               gives 512 here, while piece holds 511. */
            if (length >= (int)sizeof piece)
                length = (int)sizeof piece - 1;
            put_padded(&out, piece, (size_t)length, width, left);
            continue;
        }
        case '%':
            put(&out, "%", 1);
            continue;
        default:
            /* Unknown, or %n: the rest as it stands, no further argument read. */
            put_wide(&out, start, -1);
            /* Going to the end stops the loop: the size of an unknown argument cannot be told, so
               later ones could not be found. */
            while (*p)
                ++p;
            continue;
        }
        /* A failed snprintf adds nothing; a result longer than piece, as from "%600d", is cut to
           the 511 bytes it holds. */
        if (length < 0)
            length = 0;
        if (length >= (int)sizeof piece)
            length = (int)sizeof piece - 1;
        put(&out, piece, (size_t)length);
    }
    if (size)
        *out.at = '\0';
    va_end(args);
}
