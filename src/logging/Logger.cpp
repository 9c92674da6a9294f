#include "logging/Logger.h"

#include "platform/Unicode.h"

namespace mira {
namespace {

const char* orEmpty(const char* tag) { return tag ? tag : ""; }
const char16_t* orEmpty(const char16_t* tag) { return tag ? tag : u""; }

template <typename Char> const Char* noTag();
template <> const char* noTag<char>() { return ""; }
template <> const char16_t* noTag<char16_t>() { return u""; }

} // namespace

Logger::Logger() : registry(LoggerRegistry::instance()) {}

// Runs call with the variable arguments after last gathered in args.
#define MIRA_WITH_ARGS(last, call)                                                                                   \
    do {                                                                                                             \
        va_list args;                                                                                                \
        va_start(args, last);                                                                                        \
        call;                                                                                                        \
        va_end(args);                                                                                                \
    } while (false)

// Slots 0 to 13 check their pointers and go through logV.

void Logger::trace(const char* format, ...) {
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
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelFatal, orEmpty(tag1), "", format, &args));
}
void Logger::fatal(const char16_t* tag1, const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(kLevelFatal, orEmpty(tag1), u"", format, &args));
}
void Logger::log(LogLevel level, const char* tag1, const char* tag2, const char* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(level, orEmpty(tag1), orEmpty(tag2), format, &args));
}
void Logger::log(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format, ...) {
    if (format)
        MIRA_WITH_ARGS(format, logV(level, orEmpty(tag1), orEmpty(tag2), format, &args));
}

void Logger::logV(LogLevel level, const char* tag1, const char* tag2, const char* format, va_list* args) {
    registry.dispatch(channel.c_str(), level, process.c_str(), source.c_str(), module.c_str(), component.c_str(),
                      tag1, tag2, format, args);
}

void Logger::logV(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
                  va_list* args) {
    registry.dispatch(channel.c_str(), level, process.c_str(), source.c_str(), module.c_str(), component.c_str(),
                      tag1, tag2, format, args);
}

template <typename Char>
void Logger::dispatchFor(LogLevel level, const char16_t* callComponent, const Char* tag1, const Char* format,
                         va_list* args) {
    registry.dispatch(channel.c_str(), level, process.c_str(), source.c_str(), module.c_str(), callComponent, tag1,
                      noTag<Char>(), format, args);
}

void Logger::dispatchForNarrow(LogLevel level, const char* callComponent, const char* tag1, const char* format,
                               va_list* args) {
    std::u16string wideComponent;
    try {
        // A component that does not convert is logged as empty.
        wqim::unicode::toUtf16(callComponent, wideComponent);
    } catch (...) {
        return;
    }
    dispatchFor<char>(level, wideComponent.c_str(), tag1, format, args);
}

// The ...For forms dispatch directly, with their component for this record only.

void Logger::traceFor(const char* component, const char* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, dispatchForNarrow(kLevelTrace, component, "", format, &args));
}
void Logger::traceFor(const char16_t* component, const char16_t* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, dispatchFor<char16_t>(kLevelTrace, component, u"", format, &args));
}
void Logger::debugFor(const char* component, const char* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, dispatchForNarrow(kLevelDebug, component, "", format, &args));
}
void Logger::debugFor(const char16_t* component, const char16_t* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, dispatchFor<char16_t>(kLevelDebug, component, u"", format, &args));
}
void Logger::infoFor(const char* component, const char* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, dispatchForNarrow(kLevelInfo, component, "", format, &args));
}
void Logger::infoFor(const char16_t* component, const char16_t* format, ...) {
    if (component && format)
        MIRA_WITH_ARGS(format, dispatchFor<char16_t>(kLevelInfo, component, u"", format, &args));
}
void Logger::warnFor(const char* component, const char* tag1, const char* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, dispatchForNarrow(kLevelWarn, component, tag1, format, &args));
}
void Logger::warnFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, dispatchFor<char16_t>(kLevelWarn, component, tag1, format, &args));
}
void Logger::errorFor(const char* component, const char* tag1, const char* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, dispatchForNarrow(kLevelError, component, tag1, format, &args));
}
void Logger::errorFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, dispatchFor<char16_t>(kLevelError, component, tag1, format, &args));
}
void Logger::fatalFor(const char* component, const char* tag1, const char* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, dispatchForNarrow(kLevelFatal, component, tag1, format, &args));
}
void Logger::fatalFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) {
    if (component && tag1 && format)
        MIRA_WITH_ARGS(format, dispatchFor<char16_t>(kLevelFatal, component, tag1, format, &args));
}

#undef MIRA_WITH_ARGS

} // namespace mira
