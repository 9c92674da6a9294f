#include "LogText.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/Unicode.h"

namespace wqim::test {

LogText readLogText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LogText text;
    text.marked = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    std::u16string content;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        content.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::size_t start = 0;
    for (std::size_t end; (end = content.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        text.lines.push_back(unicode::utf16ToUtf8(content.substr(start, end - start)));
    if (start < content.size()) {
        text.lines.push_back(unicode::utf16ToUtf8(content.substr(start)));
        text.cutAtEnd = true;
    }
    return text;
}

std::string recordMessage(const std::string& line) {
    // A glued line holds a second time stamp, which the message column
    // pattern refuses.
    static const std::regex record(
        R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d{3} \| \[[A-Z]+\] \| [^|]* \| [^|]* \| [^|]* \| [^|]* \| [^|]* \| [^|]* \| \d+ \| ([^|]*))");
    std::smatch match;
    if (!std::regex_match(line, match, record))
        return std::string();
    return match[1];
}

} // namespace wqim::test
