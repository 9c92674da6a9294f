// Where "Install.log" lives.
#pragma once
#include "logfiles/FileTarget.h"

namespace wqim {

// Points the target at "Install.log" in the folder (null or empty: the
// temp folder's "SkylineSuite\NSS", made when it is missing; a folder
// given is never made) and makes sure the file can be opened. False, and
// the target refuses to open, when it cannot.
bool setInstallLogFolder(mira::FileTarget& target, const char16_t* folder);

} // namespace wqim
