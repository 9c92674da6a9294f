// The tally of an install log: how many fatal errors, errors and warnings
// passed through it, and their lines, for the summary block that the log and
// "Summary.htm" repeat at each final event.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wqim {

class SummaryTally {
public:
    // Whether lines of this level are counted: FATAL, ERROR and WARN.
    static bool counts(int32_t level);
    // A FATAL, ERROR or WARN line, counted with its text as its record shows
    // it; a line at any other level is not counted.
    void count(int32_t level, const std::u16string& shown);
    // Forgets the counted errors; fatal errors and warnings stay.
    void resetErrors();

    // Appends the summary block, in UTF-8, to text.
    void appendBlock(std::string& text) const;
    // The texts of the records that write head (the exit-code line) and the
    // block after it into a log.
    std::vector<std::u16string> blockRecords(const std::u16string& head) const;

private:
    struct Level {
        explicit Level(const char16_t* linePrefix) : prefix(linePrefix) {}
        const char16_t* prefix;
        int32_t count = 0;
        std::vector<std::u16string> lines;  // each with its prefix
    };
    void appendBlock(std::u16string& text) const;

    Level fatal_{u"FATAL: "};
    Level error_{u"ERROR: "};
    Level warning_{u"WARN: "};
};

} // namespace wqim
