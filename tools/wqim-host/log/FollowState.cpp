/*
 * Turns a follower's place in a log into a short text and back, and keeps that text in a file.
 * stateText() writes the fields in a fixed order between a first and a last line, and parseState()
 * accepts only that order, so the two must change together. readState() tells a missing file from
 * a refused one, and writeState() leaves the exchange of the file to replaceFile().
 */
#include "FollowState.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "OutputFile.h"
#include "System.h"

namespace wqimhost {
namespace {

// Compared as a whole line, so a text that differs here in any character, the number at the end
// included, is refused.
const char kFirstLine[] = "wqim-host log --follow state 1";
const char kLastLine[] = "end";
// Processes that died in a workflow keep it open for ever: the newest are kept.
constexpr std::size_t kOpenKept = 64;

// Two lowercase digits a byte, so that a line break among the bytes cannot split the field's line:
// it becomes "0a". The casts keep bytes above 0x7F from giving a negative index.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return text;
}

// The strict counterpart of hex(): an odd length or an uppercase digit is refused. Empty text
// passes as no bytes, so parseState() tests for that itself.
bool unhex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        bytes += static_cast<char>(value);
    }
    return true;
}

// The digit test keeps out signs and blanks, a minus included, which from_chars would take for a
// signed type. The error test refuses a value too large for Number, such as 99999999999 for a
// 32-bit int.
template <typename Number>
bool number(const std::string& text, Number& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "key value" into value; false for another key.
bool field(const std::string& line, const char* key, std::string& value) {
    const std::string prefix = std::string(key) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = line.substr(prefix.size());
    return true;
}

} // namespace

std::string stateLogName(const fs::path& live) {
    std::error_code error;
    // weakly_canonical also takes a path whose last parts do not exist. If it fails, the name is
    // only made absolute and tidied, with its links left as they are.
    fs::path name = fs::weakly_canonical(fs::absolute(live, error), error);
    if (error)
        name = fs::absolute(live, error).lexically_normal();
    return pathText(name);
}

std::string stateText(const FollowState& state) {
    std::string text = std::string(kFirstLine) + "\n";
    text += "log " + state.log + "\n";
    text += "generation " + hex(state.position.head) + "\n";
    text += "offset " + std::to_string(state.position.offset) + "\n";
    text += "workflows " + std::to_string(state.workflows.last) + "\n";
    // Turned round to workflow and process and sorted downwards, so that resize() cuts off the
    // lowest numbers: of 70 open workflows the 6 oldest are left out.
    std::vector<std::pair<int, std::string>> open;
    for (const auto& [process, workflow] : state.workflows.open)
        open.emplace_back(workflow, process);
    std::sort(open.rbegin(), open.rend());
    if (open.size() > kOpenKept)
        open.resize(kOpenKept);
    for (const auto& [workflow, process] : open)
        text += "open " + std::to_string(workflow) + " " + process + "\n";
    return text + kLastLine + "\n";
}

bool parseState(const std::string& text, FollowState& state, std::string& problem) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    if (lines.empty() || lines[0] != kFirstLine) {
        problem = "it does not start with \"" + std::string(kFirstLine) + "\"";
        return false;
    }
    // Here from stands behind the last line break, so a text whose last line has no break is
    // refused even if that line reads "end".
    if (from != text.size() || lines.back() != kLastLine) {
        problem = "it does not end with the line \"end\" (cut short?)";
        return false;
    }
    // Filled apart from the caller's state, which stays unchanged when a later line is refused.
    FollowState read;
    std::string value;
    const auto fail = [&](const std::string& what) {
        problem = what;
        return false;
    };
    // Six lines are the least: the first, four fields and the last. The count is tested before
    // lines[1] to lines[4] are read.
    if (lines.size() < 6 || !field(lines[1], "log", read.log) || read.log.empty())
        return fail("its second line is not \"log PATH\"");
    if (!field(lines[2], "generation", value) || value.empty() || !unhex(value, read.position.head))
        return fail("its third line is not \"generation HEX\"");
    if (!field(lines[3], "offset", value) || !number(value, read.position.offset))
        return fail("its fourth line is not \"offset BYTES\"");
    if (!field(lines[4], "workflows", value) || !number(value, read.workflows.last))
        return fail("its fifth line is not \"workflows N\"");
    for (std::size_t n = 5; n + 1 < lines.size(); ++n) {
        int workflow = 0;
        // Only the first blank divides, so a process may hold blanks: "open 3 a b" gives workflow
        // 3 and process "a b". The number must lie between 1 and the count read from the
        // "workflows" line.
        const std::size_t blank = field(lines[n], "open", value) ? value.find(' ') : std::string::npos;
        if (blank == std::string::npos || !number(value.substr(0, blank), workflow) || workflow < 1 ||
            workflow > read.workflows.last || blank + 1 == value.size())
            return fail("its line " + std::to_string(n + 1) + " is not \"open N PROCESS\"");
        read.workflows.open[value.substr(blank + 1)] = workflow;
    }
    state = read;
    return true;
}

StateFound readState(const fs::path& file, FollowState& state, std::string& problem) {
    std::error_code error;
    // Looks at a link itself and not at its target, so a link that leads nowhere does not count as
    // a missing state.
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found)
        return StateFound::kMissing;
    const std::string refused = "the state " + pathText(file) + " is refused: ";
    std::string bytes;
    bool isLink = false;
    if (!readOwnFile(file, bytes, isLink)) {
        problem = refused + (isLink ? "it is a link; a state is a file of its own"
                                    : status.type() == fs::file_type::regular ? "it cannot be read" : "it is no file");
        return StateFound::kRefused;
    }
    std::string why;
    if (!parseState(bytes, state, why)) {
        problem = refused + "it is no state of log --follow: " + why;
        return StateFound::kRefused;
    }
    return StateFound::kRead;
}

bool writeState(const fs::path& file, const FollowState& state, std::string& problem) {
    return replaceFile(file, stateText(state), problem);
}

} // namespace wqimhost
