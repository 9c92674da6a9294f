// Path operations, date stamps and copy names of log files. The path
// operations follow the classic shell path functions: paths of fewer than
// 260 units, "\" as separator on Windows; in/out arguments stay unchanged on
// failure.
#pragma once
#include <string>

#include "platform/LocalTime.h"

namespace mira {

bool pathExists(const std::u16string& path);
// Joined with one separator between the parts.
bool pathAppend(std::u16string& path, const std::u16string& more);
// Only an input of 260 units or more fails.
bool pathRemoveExtension(std::u16string& path);
// False when the last component already has an extension.
bool pathAddExtension(std::u16string& path, const std::u16string& extension);
bool pathRenameExtension(std::u16string& path, const std::u16string& extension);
// False when nothing was removed.
bool pathRemoveFileSpec(std::u16string& path);
bool pathFileName(const std::u16string& path, std::u16string& name);
// From the last "." of the whole path, not only of its last component.
bool pathExtension(const std::u16string& path, std::u16string& extension);

// The user's temp folder, with its trailing separator.
bool tempFolder(std::u16string& folder);

// Today's local date plus dayOffset days, as "yyyy-M-d".
bool dateStamp(std::u16string& stamp, int dayOffset);
// "yyyy-M-d hh-mm-ss", 24-hour clock.
bool dateTimeStamp(std::u16string& stamp);
// Install.log -> Install 2024-1-5 14-03-09.log
bool timeStampedName(std::u16string& path);

// Where the stamps take the local time from; tests pin it.
void setStampClock(wqim::platform::SystemTime (*localNow)());
void resetStampClock();

} // namespace mira
