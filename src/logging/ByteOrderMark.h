// The mark a log file starts with, in the target's encoding.
#pragma once
#include "logging/LogTargetBase.h"

namespace mira {

// FF FE for UTF-16LE, EF BB BF for UTF-8; false when the write fails.
bool writeByteOrderMark(FileHandle handle, LogEncoding encoding);

} // namespace mira
