// Date stamps and the time-stamped names of log files' copies.
#pragma once
#include <string>

#include "platform/LocalTime.h"

namespace mira {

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
