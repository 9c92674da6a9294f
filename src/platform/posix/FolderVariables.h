// Folders that the environment names, and the folders of the user's own
// that stand in when it names none.
#pragma once
#include <string>

namespace wqim::platform {

// The folder a variable names, when the library can take it as it is: set,
// not empty, UTF-8, absolute, and short enough for the longest path the
// library forms below a folder. False for anything else, which counts as if
// the variable were unset. Links in the value are the administrator's and
// stay as they are.
bool folderVariable(const char* name, std::string& folder);

// A folder of this user that only the user may enter, at path: made with
// mode 0700 when missing. False when something else is there: a link, a
// file, a folder of another user or one that grants access to others.
bool privateFolder(const std::string& path);

} // namespace wqim::platform
