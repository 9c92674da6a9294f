/*
 * Reading a progress message without an XML parser: enough for the
 * "ProgressData" documents the library writes (elements without
 * attributes, see docs/MESSAGES.md). A host with an XML parser at hand
 * gives it the message instead.
 */
#ifndef WQIM_EXAMPLE_MESSAGE_XML_H
#define WQIM_EXAMPLE_MESSAGE_XML_H

#include <stddef.h>

/* The content of the first element called name in the UTF-8 text xml, with
 * the five entities and character references decoded, at most size - 1
 * bytes and a terminating zero; markup inside the element (a backend's
 * message that is a document of its own) is kept as written. 0 when there
 * is no such element. */
int message_field(const char *xml, const char *name, char *out, size_t size);

/* The programs of a conflicting-process report, the message text of a
 * final notification with error code 131:
 * "<conflictingProcess>&lt;br&gt;- A&lt;br&gt;- B&lt;br&gt;</conflictingProcess>".
 * Calls each(name) for every program, its name decoded ("AT&amp;amp;T" is
 * AT&T); 0 when the text is no such report. */
int conflicting_programs(const char *report, void (*each)(const char *name));

#endif
