// The bytes a log file is framed with: its UTF-16LE byte-order mark and
// the line end after every line.
#pragma once
#include <cstdint>

namespace mira {

inline constexpr char kMark[] = {'\xFF', '\xFE'};
inline constexpr int64_t kMarkSize = sizeof kMark;
inline constexpr char kLineEnd[] = {'\r', '\0', '\n', '\0'};

} // namespace mira
