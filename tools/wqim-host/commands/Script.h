// A script: the steps of one workflow in a text file, one a line.
#pragma once
#include <string>
#include <vector>

#include "Arguments.h"

namespace wqimhost {

// Every step of the script, or false with "file:line: message" (nothing
// runs when a line is wrong). defaults are those of the run command.
bool readScript(const std::string& path, const RequestOptions& defaults, std::vector<Step>& steps,
                ArgumentError& error);

} // namespace wqimhost
