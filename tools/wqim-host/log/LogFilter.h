// Which records of a log to show: by level, time, workflow, process,
// module, component and text, all of which a record must pass.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "LogFile.h"

namespace wqimhost {

struct RecordFilter {
    std::optional<int> level;            // this level and above
    std::optional<int64_t> since, until;  // local milliseconds, both included
    std::optional<int> workflow;          // its number
    bool lastWorkflow = false;            // the workflow that started last
    std::optional<std::string> process;   // as the column holds it
    std::optional<std::string> module, component;  // in any letter case
    std::optional<std::string> grep;      // in the message, in any letter case

    bool any() const;
    // Of a record of the workflow of that number (0: none).
    bool passes(const LogRecord& record, int workflowNumber) const;
};

} // namespace wqimhost
