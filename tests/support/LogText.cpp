#include "LogText.h"

#include <regex>

#include "Files.h"

namespace wqim::test {

LogText readLogText(const std::filesystem::path& path) {
    LogText text;
    text.marked = fileBytes(path).rfind("\xFF\xFE", 0) == 0;
    text.lines = utf16Lines(path);
    static const std::string kNoLineEnd = "<no line end>";
    std::string* last = text.lines.empty() ? nullptr : &text.lines.back();
    if (last && last->size() >= kNoLineEnd.size() &&
        last->compare(last->size() - kNoLineEnd.size(), kNoLineEnd.size(), kNoLineEnd) == 0) {
        last->resize(last->size() - kNoLineEnd.size());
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
