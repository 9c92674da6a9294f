// The XML message of one backend progress event.
#pragma once
#include <string>

#include "wqim.h"

namespace wqim {

// "ProgressData" with "MsgName" ("wqpimProgressCallback") and "MsgData"
// holding the record's fields in their order. A genericProgressMessage that
// parses is embedded as its root element, anything else becomes text. A null
// sessionID or message is carried as empty text. Empty when no document
// could be built at all.
std::u16string buildProgressMessage(const BackendProgressRecord& record);

} // namespace wqim
