// What `wqim-host help` and `wqim-host help TOPIC` print.
#pragma once
#include <string>

namespace wqimhost {

// The overview: commands, options, the exit statuses.
std::string usage();
// One command or script step in full; false when there is no such topic.
bool helpFor(const std::string& topic, std::string& text);

} // namespace wqimhost
