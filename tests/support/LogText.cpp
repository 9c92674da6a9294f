#include "LogText.h"

#include <fstream>

#include "Files.h"

namespace wqim::test {

namespace {

// The mark alone: the lines are read on their own, and the stress
// program's logs run to hundreds of MB.
bool startsWithMark(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char start[2] = {};
    in.read(start, 2);
    return in.gcount() == 2 && start[0] == '\xFF' && start[1] == '\xFE';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, and the other characters of a time stamp "dd/mm/yy hh:mm:ss:mmm"
// where the picture holds them.
bool isTimeStamp(const std::string& line) {
    static const std::string picture = "dd/dd/dd dd:dd:dd:ddd";
    if (line.size() < picture.size())
        return false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == 'd' ? !isDigit(line[i]) : line[i] != picture[i])
            return false;
    }
    return true;
}

// A column from at up to the next " | ", which it may not hold a bar of;
// at moves past the separator. npos when there is no such separator.
std::size_t columnEnd(const std::string& line, std::size_t& at) {
    const std::size_t bar = line.find('|', at);
    if (bar == std::string::npos || bar == at || line[bar - 1] != ' ' || bar + 1 >= line.size() || line[bar + 1] != ' ')
        return std::string::npos;
    const std::size_t end = bar - 1;
    at = bar + 2;
    return end;
}

} // namespace

LogText readLogText(const std::filesystem::path& path) {
    LogText text;
    text.marked = startsWithMark(path);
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
    // Read column by column rather than by a regular expression, which takes
    // long over the logs of the stress program. A glued line holds a second
    // time stamp, whose bars the message column refuses.
    if (!isTimeStamp(line))
        return std::string();
    std::size_t at = 21;
    if (line.compare(at, 4, " | [") != 0)
        return std::string();
    at += 4;
    const std::size_t levelStart = at;
    while (at < line.size() && line[at] >= 'A' && line[at] <= 'Z')
        ++at;
    if (at == levelStart || line.compare(at, 4, "] | ") != 0)
        return std::string();
    at += 4;
    for (int column = 0; column < 6; ++column) {
        if (columnEnd(line, at) == std::string::npos)
            return std::string();
    }
    const std::size_t threadStart = at;
    const std::size_t threadEnd = columnEnd(line, at);
    if (threadEnd == std::string::npos || threadEnd == threadStart)
        return std::string();
    for (std::size_t i = threadStart; i < threadEnd; ++i) {
        if (!isDigit(line[i]))
            return std::string();
    }
    if (line.find('|', at) != std::string::npos)
        return std::string();
    return line.substr(at);
}

} // namespace wqim::test
