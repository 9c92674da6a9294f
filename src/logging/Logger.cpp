/*
 * Turns variable-argument log calls, narrow or UTF-16, into records and dispatches them under the
 * logger's current channel. The variadic forms first drop calls whose required pointers are null,
 * then gather their arguments and enter logV, or logFor when the call brings its own component.
 * Those two build the record from the logger's columns and dispatch it before they return, so the
 * argument list is still open during both steps. Message text keeps the character type of the
 * call; only a narrow component is converted, because the record's context columns are UTF-16.
 */
#include "logging/Logger.h"

#include "platform/Unicode.h"

namespace mira {
namespace {

// A null tag becomes an empty string, so a missing tag does not cost the caller the record. The
// argument's character type picks the overload.
const char* orEmpty(const char* tag) { return tag ? tag : ""; }
const char16_t* orEmpty(const char16_t* tag) { return tag ? tag : u""; }

} // namespace

// The registry reference is bound here for the logger's whole life. The name is copied into three
// separate strings, so a later change to channel redirects records without altering their source
// and module columns.
Logger::Logger(const std::u16string& name)
    : registry(LoggerRegistry::instance()), source(name), module(name), channel(name) {}

// Runs call with the variable arguments after last gathered in args.
#define MIRA_WITH_ARGS(last, call)                                                                                   \
    do {                                                                                                             \
        va_list args;                                                                                                \
        va_start(args, last);                                                                                        \
        call;                                                                                                        \
        va_end(args);                                                                                                \
    } while (false)

// The leveled forms and log check their format and go through logV.

void Logger::trace(const char* format, ...) {
    // A null format drops the call before va_start runs. The macro is given format because
    // va_start needs the last named parameter. With no tag parameters in this form, both tags go
    // on as empty strings.
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelTrace, "", "", format, &args));
}
void Logger::trace(const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelTrace, u"", u"", format, &args));
}
void Logger::debug(const char* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelDebug, "", "", format, &args));
}
void Logger::debug(const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelDebug, u"", u"", format, &args));
}
void Logger::info(const char* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelInfo, "", "", format, &args));
}
void Logger::info(const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelInfo, u"", u"", format, &args));
}
void Logger::warn(const char* tag1, const char* format, ...) {
    // Only format decides whether a record is made: warn(nullptr, "x") is still logged, with an
    // empty first tag. The second tag is empty in this form; log takes both.
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelWarn, orEmpty(tag1), "", format, &args));
}
void Logger::warn(const char16_t* tag1, const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelWarn, orEmpty(tag1), u"", format, &args));
}
void Logger::error(const char* tag1, const char* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelError, orEmpty(tag1), "", format, &args));
}
void Logger::error(const char16_t* tag1, const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelError, orEmpty(tag1), u"", format, &args));
}
void Logger::fatal(const char* tag1, const char* format, ...) {
    // Fatal differs from error only in the level passed on; this method itself does not end the
    // process.
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelFatal, orEmpty(tag1), "", format, &args));
}
void Logger::fatal(const char16_t* tag1, const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelFatal, orEmpty(tag1), u"", format, &args));
}
void Logger::log(LogLevel level, const char* tag1, const char* tag2, const char* format, ...) {
    // The two tags are replaced independently, so a call may leave out either one and keep the
    // other in its place.
    if (format)
        MIRA_WITH_ARGS(format, logV(level, orEmpty(tag1), orEmpty(tag2), format, &args));
}
void Logger::log(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(level, orEmpty(tag1), orEmpty(tag2), format, &args));
}

// Callers that already hold a va_list can enter here directly, past the null checks and orEmpty of
// the variadic forms, so tags and format reach the record as given. The list stays the caller's:
// it must be started before the call and ended after it. No component is passed, so record falls
// back to the logger's own.
void Logger::logV(LogLevel level, const char* tag1, const char* tag2, const char* format, va_list* args) {
    dispatch(record(level, RecordText<char>{tag1, tag2, format, args}));
}

void Logger::logV(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
                  va_list* args) {
    dispatch(record(level, RecordText<char16_t>{tag1, tag2, format, args}));
}

// The narrow component is widened because record takes it only as UTF-16, while tag and format
// stay narrow in RecordText.
void Logger::logFor(LogLevel level, const char* callComponent, const char* tag1, const char* format,
                    va_list* args) {
    // A component that does not convert is logged as empty.
    std::u16string wideComponent;
    // record receives a pointer into wideComponent, so the string has to live until dispatch
    // returns. That pointer is never null: even an empty result replaces the logger's component
    // instead of falling back to it.
    wqim::unicode::toUtf16(callComponent, wideComponent);
    dispatch(record(level, RecordText<char>{tag1, "", format, args}, wideComponent.c_str()));
}

// A UTF-16 component is passed on without a copy. A null one would make record use the logger's
// component, which is why the callers test it first.
void Logger::logFor(LogLevel level, const char16_t* callComponent, const char16_t* tag1, const char16_t* format,
                    va_list* args) {
    dispatch(record(level, RecordText<char16_t>{tag1, u"", format, args}, callComponent));
}

// The ...For forms check their pointers and log with their component for this record only.

void Logger::traceFor(const char* component, const char* format, ...) {
    // A null component drops the call rather than logging it under the logger's own component; an
    // empty one is accepted and shown as empty.
    if (component && format)
        MIRA_WITH_ARGS(format, logFor(kLevelTrace, component, "", format, &args));
}
void Logger::traceFor(const char16_t* component, const char16_t* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, logFor(kLevelTrace, component, u"", format, &args));
}
void Logger::debugFor(const char* component, const char* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, logFor(kLevelDebug, component, "", format, &args));
}
void Logger::debugFor(const char16_t* component, const char16_t* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, logFor(kLevelDebug, component, u"", format, &args));
}
void Logger::infoFor(const char* component, const char* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, logFor(kLevelInfo, component, "", format, &args));
}
void Logger::infoFor(const char16_t* component, const char16_t* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, logFor(kLevelInfo, component, u"", format, &args));
}
void Logger::warnFor(const char* component, const char* tag1, const char* format, ...) {
    // Unlike warn, this form needs its tag: warnFor("net", nullptr, "x") logs nothing, while an
    // empty tag is accepted. The error and fatal forms below keep the same rule.
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, logFor(kLevelWarn, component, tag1, format, &args));
}
void Logger::warnFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, logFor(kLevelWarn, component, tag1, format, &args));
}
void Logger::errorFor(const char* component, const char* tag1, const char* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, logFor(kLevelError, component, tag1, format, &args));
}
void Logger::errorFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, logFor(kLevelError, component, tag1, format, &args));
}
void Logger::fatalFor(const char* component, const char* tag1, const char* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, logFor(kLevelFatal, component, tag1, format, &args));
}
void Logger::fatalFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, logFor(kLevelFatal, component, tag1, format, &args));
}

#undef MIRA_WITH_ARGS

} // namespace mira
