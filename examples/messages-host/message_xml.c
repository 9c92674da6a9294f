/*
 * Picks values out of progress messages by plain substring search and turns their escapes back
 * into characters. message_field cuts out an element's raw content and hands it to
 * decode_entities, which asks entity about each ampersand; numeric references go on to
 * code_point_utf8. conflicting_programs splits a report at its separators before it decodes the
 * names. No state is kept between calls.
 */
#include "message_xml.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "log_format.h"

/* A character reference's code point as UTF-8, by way of UTF-16. */
static size_t code_point_utf8(unsigned long code, char out[5]) {
    wqim_char_t units[3] = {0, 0, 0};
    if (code < 0x10000) {
        units[0] = (wqim_char_t)code;
    } else {
        /* Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives
           0xD83D and 0xDE00. The third unit stays zero and ends the text. */
        units[0] = (wqim_char_t)(0xD800 + ((code - 0x10000) >> 10));
        units[1] = (wqim_char_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    text_to_utf8(out, 5, units);
    return strlen(out);
}

/* The length of the entity at text, its character in out; 0 when none. */
static size_t entity(const char *text, char out[5], size_t *written) {
    static const struct {
        const char *name;
        char character;
    } named[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (size_t i = 0; i < sizeof named / sizeof named[0]; ++i) {
        const size_t length = strlen(named[i].name);
        if (strncmp(text, named[i].name, length) == 0) {
            out[0] = named[i].character;
            *written = 1;
            return length;
        }
    }
    if (strncmp(text, "&#", 2) == 0) {
        char *end = NULL;
        const unsigned long code = text[2] == 'x' ? strtoul(text + 3, &end, 16) : strtoul(text + 2, &end, 10);
        /* The semicolon is required, so "&#65" without one stays plain text. */
        if (end && *end == ';' && code <= 0x10FFFF) {
            *written = code_point_utf8(code, out);
            return (size_t)(end - text) + 1;
        }
    }
    return 0;
}

/* text with its entities decoded, at most size - 1 bytes and a zero. */
static void decode_entities(const char *text, size_t length, char *out, size_t size) {
    size_t used = 0;
    /* Keeps room for the longest character, four bytes, and the zero, so the text can end up to
       three bytes short of the limit. */
    for (const char *p = text; p < text + length && used + 4 < size;) {
        char decoded[5];
        size_t count = 0;
        /* An ampersand that starts no known entity yields 0 and is copied as it stands. */
        const size_t skip = *p == '&' ? entity(p, decoded, &count) : 0;
        if (skip) {
            memcpy(out + used, decoded, count);
            used += count;
            p += skip;
        } else {
            out[used++] = *p++;
        }
    }
    out[used] = '\0';
}

int message_field(const char *xml, const char *name, char *out, size_t size) {
    char open[96], empty[96], close[96];
    snprintf(open, sizeof open, "<%s>", name);
    snprintf(empty, sizeof empty, "<%s/>", name);
    snprintf(close, sizeof close, "</%s>", name);
    const char *start = strstr(xml, open);
    const char *none = strstr(xml, empty);
    if (size == 0)
        return 0;
    out[0] = '\0';
    /* Whichever form comes first counts: "<a/><a>x</a>" gives 1 and an empty text. */
    if (none && (!start || none < start))
        return 1;
    if (!start)
        return 0;
    start += strlen(open);
    const char *end = strstr(start, close);
    if (!end)
        return 0;
    decode_entities(start, (size_t)(end - start), out, size);
    return 1;
}

int conflicting_programs(const char *report, void (*each)(const char *name)) {
    static const char open[] = "<conflictingProcess>", close[] = "</conflictingProcess>", line[] = "&lt;br&gt;";
    const size_t length = strlen(report);
    /* The length test keeps the two tags from overlapping and comes before the subtraction that
       finds the closing one. */
    if (strncmp(report, open, sizeof open - 1) != 0 || length < sizeof open + sizeof close - 2 ||
        strcmp(report + length - (sizeof close - 1), close) != 0)
        return 0;
    const char *p = report + sizeof open - 1;
    const char *stop = report + length - (sizeof close - 1);
    /* Splitting must precede decoding: a "<br>" inside a name is escaped twice, as
       "&amp;lt;br&amp;gt;", and so does not match the separator. */
    while (p < stop) {
        const char *next = strstr(p, line);
        if (!next || next > stop)
            next = stop;
        if (next - p > 2 && strncmp(p, "- ", 2) == 0) {
            /* A name is escaped twice, for the display and for the fragment. */
            char once[512], name[256];
            decode_entities(p + 2, (size_t)(next - p - 2), once, sizeof once);
            decode_entities(once, strlen(once), name, sizeof name);
            /* The name lives in a local buffer, so the callback has to copy what it wants to keep. */
            each(name);
        }
        p = next + (next < stop ? sizeof line - 1 : 0);
    }
    return 1;
}
