// The steps that read what the library left on the machine: Install.log
// (with its rotated copies, or as it grows), Summary.htm, and where they are.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Arguments.h"
#include "Library.h"
#include "Reporter.h"

namespace wqimhost {

// False (with the problem reported) when there is no file to show.
bool showLog(const LogOptions& options, Reporter& reporter);
bool showSummary(const std::optional<std::string>& path, Reporter& reporter);
void showPlaces(const std::optional<std::string>& libraryOption, const Library& loaded, Reporter& reporter);

// Summary.htm as text: its <PRE> wrapper taken off, its markup escapes
// undone, LF line ends.
std::string summaryText(const std::string& fileText);
// What that text says: its exit code and its summary block, each when it
// holds one.
void readSummaryText(const std::string& text, std::optional<int32_t>& exitCode, std::optional<SummaryBlock>& block);

} // namespace wqimhost
