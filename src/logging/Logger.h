// The one implementation of the logger interface. It writes nothing itself:
// each call becomes one record for the registry, which hands it to the
// targets of the logger's channel. The five strings are open state of the
// owner, who may change them between records; the logger never does.
#pragma once
#include <string>

#include "logging/AbstractLogger.h"
#include "logging/LoggerRegistry.h"

namespace mira {

class Logger final : public AbstractLogger {
public:
    Logger();

    void trace(const char* format, ...) override;
    void trace(const char16_t* format, ...) override;
    void debug(const char* format, ...) override;
    void debug(const char16_t* format, ...) override;
    void info(const char* format, ...) override;
    void info(const char16_t* format, ...) override;
    void warn(const char* tag1, const char* format, ...) override;
    void warn(const char16_t* tag1, const char16_t* format, ...) override;
    void error(const char* tag1, const char* format, ...) override;
    void error(const char16_t* tag1, const char16_t* format, ...) override;
    void fatal(const char* tag1, const char* format, ...) override;
    void fatal(const char16_t* tag1, const char16_t* format, ...) override;
    void log(LogLevel level, const char* tag1, const char* tag2, const char* format, ...) override;
    void log(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format, ...) override;
    void logV(LogLevel level, const char* tag1, const char* tag2, const char* format, va_list* args) override;
    void logV(LogLevel level, const char16_t* tag1, const char16_t* tag2, const char16_t* format,
              va_list* args) override;
    void traceFor(const char* component, const char* format, ...) override;
    void traceFor(const char16_t* component, const char16_t* format, ...) override;
    void debugFor(const char* component, const char* format, ...) override;
    void debugFor(const char16_t* component, const char16_t* format, ...) override;
    void infoFor(const char* component, const char* format, ...) override;
    void infoFor(const char16_t* component, const char16_t* format, ...) override;
    void warnFor(const char* component, const char* tag1, const char* format, ...) override;
    void warnFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) override;
    void errorFor(const char* component, const char* tag1, const char* format, ...) override;
    void errorFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) override;
    void fatalFor(const char* component, const char* tag1, const char* format, ...) override;
    void fatalFor(const char16_t* component, const char16_t* tag1, const char16_t* format, ...) override;

    LoggerRegistry& registry;          // not owned
    std::u16string process;            // first context column
    std::u16string source = u"WQSetup";
    std::u16string module = u"WQSetup";
    std::u16string component;          // fourth context column
    std::u16string channel = u"WQSetup";

private:
    template <typename Char>
    void dispatchFor(LogLevel level, const char16_t* component, const Char* tag1, const Char* format, va_list* args);
    void dispatchForNarrow(LogLevel level, const char* component, const char* tag1, const char* format,
                           va_list* args);
};

} // namespace mira
