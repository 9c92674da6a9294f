// Deflate (RFC 1951) with the fixed Huffman codes and CRC-32, for the
// archives wqim-host writes: enough to make logs several times smaller
// without a library of others.
#pragma once
#include <cstdint>
#include <string>

namespace wqimhost {

std::string deflate(const std::string& bytes);
uint32_t crc32(const std::string& bytes, uint32_t crc = 0);

} // namespace wqimhost
