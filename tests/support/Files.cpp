/*
 * Moves test files in and out as raw bytes and decodes UTF-16LE logs into UTF-8 lines. Both stream
 * helpers open in binary mode, because text mode on Windows would translate line ends and change
 * the bytes under test. The log decoder builds on the raw reader, so an unreadable file gives it
 * no lines.
 */
#include "Files.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "platform/ProcessIds.h"
#include "platform/Unicode.h"

namespace fs = std::filesystem;

namespace wqim::test {

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> utf16Lines(const fs::path& path) {
    const std::string bytes = fileBytes(path);
    std::u16string content;
    // Starts past the mark without checking it, and drops an odd last byte. The low byte comes
    // first, so 41 00 gives U+0041; without the unsigned casts a byte from 80 up could sign-extend
    // into the high half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        content.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // An empty line is kept: "a\r\n\r\nb" gives "a", "" and then "b<no line end>".
    for (std::size_t end; (end = content.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(unicode::utf16ToUtf8(content.substr(start, end - start)));
    if (start < content.size())
        lines.push_back(unicode::utf16ToUtf8(content.substr(start)) + "<no line end>");
    return lines;
}

std::u16string uniqueLogName(const std::u16string& stem) {
    static std::atomic<unsigned> counter{0};
    // The process id separates processes running at once, the counter the calls within one: stem
    // "x" in process 42 first gives "x-42-0.log".
    const std::string tail = "-" + std::to_string(platform::currentProcessId()) + "-" + std::to_string(counter++);
    return stem + unicode::utf8ToUtf16(tail) + u".log";
}

fs::path builtFile(const char* path) {
#ifdef _WIN32
    // The build tree's Unix path, reached through Wine's drive for "/".
    if (path[0] == '/')
        return fs::path(std::string("Z:") + path).make_preferred();
#endif
    return fs::path(path);
}

std::string fixedFileInfo(uint32_t mostSignificant, uint32_t leastSignificant, uint32_t structVersion) {
    // Writes the low byte first whatever the host's byte order: 0x00010002 becomes 02 00 01 00.
    // Four such words and 36 zero bytes make the 52 bytes of the structure.
    const auto word = [](uint32_t value) {
        return std::string{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    };
    return word(0xFEEF04BD) + word(structVersion) + word(mostSignificant) + word(leastSignificant) +
           std::string(36, '\0');
}

} // namespace wqim::test
