// The place of log --follow --state FILE: read before following, and kept
// as records go out. A place is kept only for records that are out:
// written to standard output and flushed and, where that is a pipe, taken
// from it by its reader, since a transport that stops drops what its pipe
// still holds. Written beside the file and renamed over it, so that a kill
// leaves the old place or the new one: at most the records given out
// since the last place kept come again, never one is lost.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "FollowState.h"

namespace wqimhost {

class StateKeeper {
public:
    StateKeeper(std::filesystem::path file, std::string log) : file_(std::move(file)), log_(std::move(log)) {}

    // The state of an earlier follower of the log, if there is one; false
    // with a line when it is refused (unreadable, of another form, of
    // another log).
    bool read(std::optional<FollowState>& kept, std::string& problem);

    void handled(const FollowPosition& after) { place_ = after; }
    // False with a line when the place was not kept; stop then when the
    // records can no longer go out (they come again at the next start),
    // when Ctrl+C was pressed meanwhile (no line then), or when the file
    // cannot be written at all.
    bool save(const WorkflowCount& workflows, std::string& problem, bool& stop);

private:
    std::filesystem::path file_;
    std::string log_;
    std::optional<FollowPosition> place_, saved_;
    bool written_ = false;
};

} // namespace wqimhost
