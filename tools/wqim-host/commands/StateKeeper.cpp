/*
 * Keeps a follower's place in a log in step with what its reader has received. The caller notes a
 * place with handled, and save writes it once standard output has drained; read brings back the
 * place of an earlier run. The place last written is remembered, so an unmoved one costs no write.
 */
#include "StateKeeper.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Console.h"
#include "System.h"

namespace wqimhost {

// A missing file is no failure: it returns true and leaves kept as it was.
bool StateKeeper::read(std::optional<FollowState>& kept, std::string& problem) {
    FollowState state;
    switch (readState(file_, state, problem)) {
    case StateFound::kMissing: return true;
    case StateFound::kRefused: return false;
    case StateFound::kRead: break;
    }
    if (state.log != log_) {
        problem = "the state " + pathText(file_) + " is refused: it keeps the place in " + state.log + ", not in " + log_;
        return false;
    }
    kept = state;
    saved_ = state.position;
    return true;
}

bool StateKeeper::save(const WorkflowCount& workflows, std::string& problem, bool& stop) {
    stop = false;
    if (!place_ || place_ == saved_)
        return true;
    Console& console = Console::get();
    console.flush();
    if (console.outputFailed()) {
        problem = "standard output cannot be written: the records since the last place kept in " + pathText(file_) +
                  " come again at the next start";
        stop = true;
        return false;
    }
    // Compared with the count taken here, so that only a Ctrl+C during the wait ends it.
    const int interrupts = interruptCount();
    // The pauses double up to a cap: 1, 2, 4, 8, 16, 32, then 50 ms each.
    for (int wait = 1;; wait = std::min(wait * 2, 50)) {
        const std::optional<OutputBacklog> backlog = outputBacklog();
        if (!backlog || backlog->bytes == 0)
            break;
        if (backlog->readerGone) {
            problem = "standard output's reader left " + std::to_string(backlog->bytes) +
                      " bytes of records untaken: they come again at the next start";
            stop = true;
            return false;
        }
        if (interruptCount() != interrupts) {
            stop = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    FollowState state;
    state.log = log_;
    state.position = *place_;
    state.workflows = workflows;
    if (!writeState(file_, state, problem)) {
        problem = "the place of --follow is not kept: " + problem;
        // After one successful save a later failure does not stop the follower; saved_ stays, so
        // the next save tries again.
        stop = !written_;
        return false;
    }
    written_ = true;
    saved_ = place_;
    return true;
}

} // namespace wqimhost
