// The Linux library's counterpart of the version resource: an ELF note
// named "WQIM" whose text is the product version, so that a tool reads the
// version from the file itself, whatever it is called.
#include <cstdint>

#include "wqim.h"

namespace {

constexpr char kVersion[] = WQIM_VERSION_STRING;

struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t textSize;
    std::uint32_t type;
    char name[8];
    char text[(sizeof kVersion + 3) / 4 * 4];
};

// The assembler gives a ".note" section the note type, so the linker puts
// it into the file's note segment.
__attribute__((section(".note.wqim.version"), used, aligned(4)))
const VersionNote kVersionNote = {5, sizeof kVersion, 1, "WQIM", WQIM_VERSION_STRING};

} // namespace
