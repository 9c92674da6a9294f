// One workflow with the loaded library: start, actions, queries, waiting
// for final events, end. The library calls back on the backend's threads;
// the callbacks only copy what they are given into a queue, and the main
// thread reports it whenever it waits (or drains the queue).
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Library.h"
#include "Reporter.h"
#include "Text.h"

namespace wqimhost {

struct RequestTexts {
    std::optional<WideText> data, installFolder, installLanguage;
};

class Workflow {
public:
    Workflow(const Exports& exports, Reporter& reporter, const std::string& libraryPath, bool hostLog);
    // Ends the workflow if it runs and nothing can report any more.
    ~Workflow();
    Workflow(const Workflow&) = delete;
    Workflow& operator=(const Workflow&) = delete;

    bool running() const { return started_ && !ended_; }
    bool ended() const { return ended_; }

    int32_t start(std::optional<int32_t> mode);
    // An action by its library name; report carries what to show of it.
    int32_t action(const std::string& name, const RequestTexts& request, ActionReport report);
    int32_t query(const std::string& name, const std::optional<WideText>& data, QueryReport report);
    // Sends "cancel" for what runs; cancelSent() until the next operation starts.
    void cancel();
    bool cancelSent() const { return cancelSent_; }

    enum class Waited { Done, TimedOut, Abandoned };
    // Until every operation started so far has sent its final event, the
    // timeout has passed or Ctrl+C has been pressed twice.
    Waited waitForFinals(std::chrono::milliseconds timeout);
    // Reports events while time passes.
    void pause(std::chrono::milliseconds duration);
    void drain();
    // An operation has been started that has not told its end.
    bool pending() const { return finalsSeen_ < expectedFinals_; }
    // Ends the workflow; only once nothing is pending, as the library's
    // callbacks must not come any more.
    void end();

    int32_t exitCode() const { return exitCode_; }
    // Ctrl+C was pressed: cancel was sent, the caller should stop.
    bool interrupted() const { return interruptsSeen_ > 0; }
    // Pressed twice: nothing more is waited for.
    bool abandoned() const { return interruptsSeen_ > 1; }
    // Ctrl+C cut the run short: an operation was abandoned, still runs, or
    // ended otherwise than in success after the cancel, or none ran (the
    // steps after it were left out). False when every operation the cancel
    // was meant for succeeded all the same.
    bool cutShort() const {
        return abandoned() || !pendingAtInterrupt_ || pending() || failedAfterInterrupt_;
    }

private:
    // Reports events until done() holds, the deadline passes or Ctrl+C is
    // pressed twice; true when done() held.
    template <typename Done>
    bool pump(std::chrono::steady_clock::time_point deadline, Done done);
    void handleInterrupts();

    const Exports& exports_;
    Reporter& reporter_;
    std::string libraryPath_;
    bool hostLog_;
    bool started_ = false;
    bool startFailed_ = false;
    bool cancelSent_ = false;
    bool ended_ = false;
    int32_t exitCode_ = 0;
    std::string operation_ = "operation";  // what notifications belong to
    int expectedFinals_ = 0;
    int finalsSeen_ = 0;
    int interruptsSeen_ = 0;
    int interruptBase_ = 0;
    bool pendingAtInterrupt_ = false;
    bool failedAfterInterrupt_ = false;
};

} // namespace wqimhost
