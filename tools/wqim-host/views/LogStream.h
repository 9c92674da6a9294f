// A record as one JSON line for a log transport, in the field names of the
// OpenTelemetry log data model: timestamp (the log's local time, with an
// offset only when the reader gives it), observed_timestamp (when it was
// read, in UTC), severity_text, severity_number, body (the message with
// its further lines), attributes (the other columns).
#pragma once
#include "Json.h"
#include "Reporter.h"

namespace wqimhost {

// 1 TRACE, 5 DEBUG, 9 INFO, 13 WARN, 17 ERROR, 21 FATAL; 0 for any other.
int severityNumber(int level);
JsonObject streamRecord(const ShownRecord& shown);

} // namespace wqimhost
