// "Install.log" of one workflow with its tally of fatal errors, errors and
// warnings. Owned by the application context.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "logging/LogTargetConsole.h"
#include "logging/LogTargetDefault.h"
#include "logging/Logger.h"
#include "wqim.h"

namespace wqim {

class InstallLog {
public:
    // Opens the log and points the utility log sink at utilityLines (the
    // host's log callback slot, as it is at this moment).
    explicit InstallLog(HostLogCallback utilityLines);
    // Empties the utility log sink and closes the log.
    ~InstallLog();
    InstallLog(const InstallLog&) = delete;
    InstallLog& operator=(const InstallLog&) = delete;

    // One record through the logger: tag1 is extra2, tag2 the module. A
    // module or component given here stays the logger's for later records.
    // With no argument list the format is written literally, as the
    // library's own text (the summary record).
    void writeRecord(int32_t level, const char16_t* module, const char16_t* component,
                     const char16_t* extra2, const char16_t* format, va_list* args);
    // Counts a FATAL, ERROR or WARN line for the summary.
    void countLine(int32_t level, const char16_t* format, va_list* args);
    // Appends the summary block (UTF-8) to text.
    void summary(std::string& text) const;
    // Forgets the counted errors; fatal errors and warnings stay.
    void resetErrors();

private:
    std::unique_ptr<mira::LogTargetDefault> fileTarget_;
    mira::Logger logger_;
    mira::LogTargetConsole debuggerTarget_;
    int32_t warningCount_ = 0;
    int32_t errorCount_ = 0;
    int32_t fatalCount_ = 0;
    std::string fatalLines_;
    std::string errorLines_;
    std::string warningLines_;
};

} // namespace wqim
