// The modes of what the library makes on the machine, given whatever the
// umask: nobody but its maker may write, everyone may read (a log and its
// summary are read by whoever looks into an install), and a folder made
// stays open to that reading.
#pragma once
#include <sys/types.h>

namespace wqim::platform {

constexpr mode_t kMadeFolderMode = 0755;
constexpr mode_t kMadeFileMode = 0644;

} // namespace wqim::platform
