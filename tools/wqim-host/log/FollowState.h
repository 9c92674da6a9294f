// The place a follower of a log keeps in a file of the operator's choice
// (log --follow --state FILE), so that a follower started again with it
// goes on after the last record handed out: the log it follows, its place
// in it, and how far the numbering of workflows went. Text, one field a
// line, ended by a line of its own, so that a file cut short is never
// taken for a state.
#pragma once
#include <filesystem>
#include <string>

#include "LogFollower.h"
#include "Workflows.h"

namespace wqimhost {

struct FollowState {
    std::string log;  // the followed log's absolute path, UTF-8
    FollowPosition position;
    WorkflowCount workflows;
};

// The name a state gives the log at path: absolute, its links resolved.
std::string stateLogName(const std::filesystem::path& live);

std::string stateText(const FollowState& state);
// False with what does not fit when text is no state of this form.
bool parseState(const std::string& text, FollowState& state, std::string& problem);

enum class StateFound { kMissing, kRead, kRefused };
// kRefused with a line that says why: a link, unreadable, of another form.
StateFound readState(const std::filesystem::path& file, FollowState& state, std::string& problem);
// Written beside the file and renamed over it: a kill at any moment leaves
// the old state or the new one whole.
bool writeState(const std::filesystem::path& file, const FollowState& state, std::string& problem);

} // namespace wqimhost
