// "Install.log" of one workflow with its tally of fatal errors, errors and
// warnings. Owned by the application context, which hands it the lines of
// the library's log callback. It owns its sinks (the file sink and the
// debugger sink beside it), its tally with the mutex that guards it, and
// the columns its lines carry; nothing outside takes a lock around it.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "installlog/LineColumns.h"
#include "installlog/SummaryTally.h"
#include "logfiles/DebuggerOutputTarget.h"
#include "logfiles/FileTarget.h"
#include "logging/LogRecord.h"
#include "wqim.h"

namespace wqim {

// The channel of the install log, and the name its columns and its sinks
// carry.
inline constexpr char16_t kInstallLogChannel[] = u"WQSetup";

// What a line of the library's log callback names besides its text.
struct LineTags {
    const char16_t* module = nullptr;     // given: the log's module from now on, and tag2
    const char16_t* component = nullptr;  // given: the log's component from now on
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

    // A line of the library's log callback: written, and counted for the
    // summary as it shows when it is a FATAL, ERROR or WARN line.
    void writeCounted(int32_t level, const LineTags& tags, const char16_t* format, va_list* args);
    // One record, not counted: tag1 is extra2, tag2 the module. With no
    // argument list the format is the library's own text, taken literally.
    void writeRecord(int32_t level, const char16_t* module, const char16_t* component, const char16_t* extra2,
                     const char16_t* format, va_list* args);
    // Records of the library's own texts, one after the other in the file
    // with no other record between them.
    void writeTogether(int32_t level, const LineTags& tags, const std::vector<std::u16string>& texts);
    // Counts a FATAL, ERROR or WARN line for the summary, not written.
    void countLine(int32_t level, const char16_t* format, va_list* args);

    // Appends the summary block (UTF-8) to text.
    void summary(std::string& text) const;
    // The texts of the records that write head and the summary block.
    std::vector<std::u16string> blockRecords(const std::u16string& head) const;
    // Forgets the counted errors; fatal errors and warnings stay.
    void resetErrors();

private:
    // Whether a record of the level goes anywhere.
    bool takes(int32_t level) const;
    void write(const mira::LogRecord& record);
    void count(const mira::LogRecord& record);

    mira::FileTarget fileSink_;
    mira::DebuggerOutputTarget debuggerSink_;
    LineColumns columns_;
    mutable std::mutex tallyMutex_;
    SummaryTally tally_;
};

} // namespace wqim
