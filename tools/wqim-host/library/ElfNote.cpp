#include "ElfNote.h"

#include <fstream>

namespace wqimhost {
namespace {

// Notes are small; a segment larger than this is not one the library wrote.
constexpr uint64_t kLargestSegment = 64 * 1024;

uint64_t little(const std::string& bytes, std::size_t at, std::size_t width) {
    uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool readAt(std::ifstream& in, uint64_t offset, uint64_t size, std::string& bytes) {
    bytes.assign(static_cast<std::size_t>(size), '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    return in.read(&bytes[0], static_cast<std::streamsize>(size)).good();
}

uint64_t padded(uint64_t size, uint64_t alignment) { return (size + alignment - 1) / alignment * alignment; }

std::optional<std::string> noteIn(const std::string& notes, uint64_t alignment, const std::string& owner,
                                  uint32_t type) {
    for (uint64_t at = 0; at + 12 <= notes.size();) {
        const uint64_t nameSize = little(notes, at, 4);
        const uint64_t textSize = little(notes, at + 4, 4);
        const uint64_t name = at + 12;
        const uint64_t text = name + padded(nameSize, alignment);
        const uint64_t next = text + padded(textSize, alignment);
        if (next > notes.size() || next <= at)
            return std::nullopt;
        if (little(notes, at + 8, 4) == type && nameSize == owner.size() + 1 &&
            notes.compare(name, owner.size(), owner) == 0) {
            std::string found = notes.substr(text, textSize);
            found.resize(found.find('\0') == std::string::npos ? found.size() : found.find('\0'));
            return found;
        }
        at = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> elfNoteText(const std::filesystem::path& file, const std::string& owner, uint32_t type) {
    std::ifstream in(file, std::ios::binary);
    std::string header;
    if (!readAt(in, 0, 64, header) || header.compare(0, 4, "\x7f" "ELF") != 0 || header[5] != 1)
        return std::nullopt;
    const bool wide = header[4] == 2;
    const uint64_t tableAt = wide ? little(header, 0x20, 8) : little(header, 0x1C, 4);
    const uint64_t entrySize = little(header, wide ? 0x36 : 0x2A, 2);
    const uint64_t entries = little(header, wide ? 0x38 : 0x2C, 2);
    if (entrySize < (wide ? 56u : 32u))
        return std::nullopt;
    std::string table;
    if (!readAt(in, tableAt, entrySize * entries, table))
        return std::nullopt;
    for (uint64_t i = 0; i < entries; ++i) {
        const std::size_t entry = static_cast<std::size_t>(i * entrySize);
        if (little(table, entry, 4) != 4)  // PT_NOTE
            continue;
        const uint64_t offset = wide ? little(table, entry + 8, 8) : little(table, entry + 4, 4);
        const uint64_t size = wide ? little(table, entry + 32, 8) : little(table, entry + 16, 4);
        const uint64_t alignment = (wide ? little(table, entry + 48, 8) : little(table, entry + 28, 4)) == 8 ? 8 : 4;
        std::string notes;
        if (size > kLargestSegment || !readAt(in, offset, size, notes))
            continue;
        if (std::optional<std::string> text = noteIn(notes, alignment, owner, type))
            return text;
    }
    return std::nullopt;
}

} // namespace wqimhost
