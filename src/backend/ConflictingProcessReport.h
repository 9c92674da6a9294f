// The display text of the conflicting processes a final event names.
#pragma once
#include <string>

#include "wqim.h"

namespace wqim {

// For error code 131 and a message text that parses: "<conflictingProcess>",
// "&lt;br&gt;- " and the name for each "//errorData/conflictingProcesses/process"
// in document order, then "&lt;br&gt;</conflictingProcess>". Names are
// escaped as character data so the fragment stays well-formed. Empty for any
// other error code (the text is then not parsed) or a text that does not
// parse.
std::u16string buildConflictingProcessReport(const HostProgressNotification& notification);

} // namespace wqim
