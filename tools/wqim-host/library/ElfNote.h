// The text of a note in an ELF file's note segments: how the Linux library
// carries its version (note "WQIM", type 1), read from the file whatever
// its name.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace wqimhost {

// Empty when the file is no little-endian ELF file or holds no such note.
std::optional<std::string> elfNoteText(const std::filesystem::path& file, const std::string& owner, uint32_t type);

} // namespace wqimhost
