// "Install.log" of one workflow with its tally of fatal errors, errors and
// warnings. Owned by the application context.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "installlog/SummaryTally.h"
#include "logfiles/DebuggerOutputTarget.h"
#include "logfiles/FileTarget.h"
#include "logging/LogRecord.h"
#include "logging/Logger.h"
#include "wqim.h"

namespace wqim {

// The channel of the install log, and the name its logger and its targets
// carry.
inline constexpr char16_t kInstallLogChannel[] = u"WQSetup";

// What a line of the library's log callback names besides its text.
struct LineTags {
    const char16_t* module = nullptr;     // given: the logger's module from now on, and tag2
    const char16_t* component = nullptr;  // given: the logger's component from now on
    const char16_t* extra2 = nullptr;     // tag1
};

class InstallLog {
public:
    // Opens the log and points the utility log sink at utilityLines (the
    // host's log callback slot, as it is at this moment).
    explicit InstallLog(HostLogCallback utilityLines);
    // Empties the utility log sink and closes the log.
    ~InstallLog();
    InstallLog(const InstallLog&) = delete;
    InstallLog& operator=(const InstallLog&) = delete;

    // The record of a line, with the logger's columns. With no argument
    // list the format is the library's own text, taken literally.
    mira::LogRecord record(int32_t level, const LineTags& tags, const char16_t* format, va_list* args);
    // Through the logger to both targets.
    void write(const mira::LogRecord& record) { logger_.dispatch(record); }
    // A FATAL, ERROR or WARN record counted for the summary as it shows.
    void count(const mira::LogRecord& record);

    // One record through the logger: tag1 is extra2, tag2 the module.
    void writeRecord(int32_t level, const char16_t* module, const char16_t* component, const char16_t* extra2,
                     const char16_t* format, va_list* args) {
        write(record(level, {module, component, extra2}, format, args));
    }
    // Counts a FATAL, ERROR or WARN line for the summary, not written.
    void countLine(int32_t level, const char16_t* format, va_list* args);
    // Appends the summary block (UTF-8) to text.
    void summary(std::string& text) const { tally_.appendBlock(text); }
    // Forgets the counted errors; fatal errors and warnings stay.
    void resetErrors() { tally_.resetErrors(); }
    const SummaryTally& tally() const { return tally_; }

private:
    std::unique_ptr<mira::FileTarget> fileTarget_;
    mira::Logger logger_;
    mira::DebuggerOutputTarget debuggerTarget_;
    SummaryTally tally_;
};

} // namespace wqim
