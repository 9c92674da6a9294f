// The interface through which code writes log records. Every operation has a
// narrow form (UTF-8 format, tags and component) followed by a wide form
// (UTF-16). The variadic forms always pass an argument list, so their format
// is always processed: a literal percent sign must be doubled. Only logV may
// be given no list, and then its format is the message, taken literally: the
// library's own text, whose line breaks stay and which is not masked.
#pragma once
#include <cstdarg>

#include "logging/LogLevel.h"

namespace mira {

class AbstractLogger {
public:
    virtual void trace(const char* format, ...) = 0;
    virtual void trace(const char16_t* format, ...) = 0;
    virtual void debug(const char* format, ...) = 0;
    virtual void debug(const char16_t* format, ...) = 0;
    virtual void info(const char* format, ...) = 0;
    virtual void info(const char16_t* format, ...) = 0;
    virtual void warn(const char* tag1, const char* format, ...) = 0;
    virtual void warn(const char16_t* tag1, const char16_t* format, ...) = 0;
    virtual void error(const char* tag1, const char* format, ...) = 0;
    virtual void error(const char16_t* tag1, const char16_t* format, ...) = 0;
    virtual void fatal(const char* tag1, const char* format, ...) = 0;
    virtual void fatal(const char16_t* tag1, const char16_t* format, ...) = 0;
    virtual void log(LogLevel level, const char* tag1, const char* tag2, const char* format, ...) = 0;
    virtual void log(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format, ...) = 0;
    virtual void logV(LogLevel level, const char* tag1, const char* tag2, const char* format, va_list* args) = 0;
    virtual void logV(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
                      va_list* args) = 0;
    // The ...For forms log with their component in place of the logger's.
    virtual void traceFor(const char* component, const char* format, ...) = 0;
    virtual void traceFor(const char16_t* component, const char16_t* format, ...) = 0;
    virtual void debugFor(const char* component, const char* format, ...) = 0;
    virtual void debugFor(const char16_t* component, const char16_t* format, ...) = 0;
    virtual void infoFor(const char* component, const char* format, ...) = 0;
    virtual void infoFor(const char16_t* component, const char16_t* format, ...) = 0;
    virtual void warnFor(const char* component, const char* tag1, const char* format, ...) = 0;
    virtual void warnFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) = 0;
    virtual void errorFor(const char* component, const char* tag1, const char* format, ...) = 0;
    virtual void errorFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) = 0;
    virtual void fatalFor(const char* component, const char* tag1, const char* format, ...) = 0;
    virtual void fatalFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) = 0;

protected:
    // Loggers are held by value and never deleted through the interface.
    ~AbstractLogger() = default;
};

} // namespace mira
