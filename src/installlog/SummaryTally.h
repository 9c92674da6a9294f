// The tally of an install log: how many fatal errors, errors and warnings
// passed through it, and their lines, for the summary block that the log and
// "Summary.htm" repeat at each final event.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wqim {

class SummaryTally {
public:
    // What each level keeps of its lines: the first ones, up to this many
    // and this many UTF-16 units; the rest is counted and shown as a count,
    // so that a flood neither grows the process nor the summary.
    static constexpr std::size_t kKeptLines = 100;
    static constexpr std::size_t kKeptUnits = 64 * 1024;
    // A kept line's text is cut after this many units, so that the line and
    // its level fit one record of the block.
    static constexpr std::size_t kKeptMessageUnits = 4067;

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
    // block after it into a log, each within the limit of a record: a block
    // too long for one goes on in records that begin "Summary, continued".
    std::vector<std::u16string> blockRecords(const std::u16string& head) const;

private:
    struct Level {
        explicit Level(const char16_t* linePrefix) : prefix(linePrefix) {}
        const char16_t* prefix;
        int32_t count = 0;
        std::vector<std::u16string> lines;  // each with its prefix
        std::size_t keptUnits = 0;
        int64_t untold = 0;                 // counted, not kept
    };
    // The lines of the block after the count line, each led by its line end.
    std::vector<std::u16string> entries() const;
    std::u16string countLine() const;

    Level fatal_{u"FATAL: "};
    Level error_{u"ERROR: "};
    Level warning_{u"WARN: "};
};

} // namespace wqim
