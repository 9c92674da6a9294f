// SHA-256 (FIPS 180-4), for the hashes a page's Content-Security-Policy
// names its inline script and style by.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace wqimhost {

std::array<uint8_t, 32> sha256(const std::string& bytes);
std::string base64(const uint8_t* bytes, std::size_t count);

} // namespace wqimhost
