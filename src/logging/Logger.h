// The one implementation of the logger interface. It writes nothing itself:
// each call becomes one record (LogRecord.h) for the registry, which hands
// it to the targets of the logger's channel. The five strings are open
// state of the owner, who may change them between records; the logger never
// does.
#pragma once
#include <string>

#include "logging/AbstractLogger.h"
#include "logging/LogRecord.h"
#include "logging/LoggerRegistry.h"

namespace mira {

class Logger final : public AbstractLogger {
public:
    // source, module and channel take the name; process and component
    // start empty.
    explicit Logger(const std::u16string& name);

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

    // The record of a call: the logger's columns, with the call's own
    // component in place of the logger's when one is given.
    template <typename Char>
    LogRecord record(LogLevel level, const RecordText<Char>& text, const char16_t* callComponent = nullptr) {
        return LogRecord(level, {process.c_str(), source.c_str(), module.c_str(),
                                 callComponent ? callComponent : component.c_str()},
                         text);
    }
    // Hands a record to the targets of the logger's channel.
    void dispatch(const LogRecord& record) { registry.dispatch(channel.c_str(), record); }

    LoggerRegistry& registry;          // not owned
    std::u16string process;            // first context column
    std::u16string source;
    std::u16string module;
    std::u16string component;          // fourth context column
    std::u16string channel;

private:
    // The ...For forms: their component for this record only.
    void logFor(LogLevel level, const char* component, const char* tag1, const char* format, va_list* args);
    void logFor(LogLevel level, const char16_t* component, const char16_t* tag1, const char16_t* format,
                va_list* args);
};

} // namespace mira
