// Files as the tests prepare and inspect them, byte for byte.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wqim::test {

// A user id no account has: the owner of what "another user" plants.
constexpr unsigned kOtherUser = 54321;

// The whole file; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// The lines of a UTF-16LE file after its two-byte mark, in UTF-8, split at
// "\r\n"; text after the last line end comes last, with "<no line end>".
std::vector<std::string> utf16Lines(const std::filesystem::path& path);

// A log file name no other test uses, in this process or another: the lock
// of a log file is named after it.
std::u16string uniqueLogName(const std::u16string& stem);

// A build output path as the test process can open it.
std::filesystem::path builtFile(const char* path);

// The fixed file information of a version resource with the version's two
// 32-bit halves, as a file stores it.
std::string fixedFileInfo(uint32_t mostSignificant, uint32_t leastSignificant, uint32_t structVersion = 0x00010000);

} // namespace wqim::test
