// The report page's inline style and script.
#pragma once

namespace wqimhost {

extern const char kReportStyle[];
extern const char kReportScript[];

} // namespace wqimhost
