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
    ~Workflow();  // ends the workflow if it is running
    Workflow(const Workflow&) = delete;
    Workflow& operator=(const Workflow&) = delete;

    bool running() const { return started_ && !ended_; }
    bool ended() const { return ended_; }

    int32_t start(std::optional<int32_t> mode);
    // An action by its library name; report carries what to show of it.
    int32_t action(const std::string& name, const RequestTexts& request, ActionReport report);
    int32_t query(const std::string& name, const std::optional<WideText>& data, QueryReport report);

    struct WaitResult {
        bool timedOut = false;
        bool abandoned = false;
        int32_t code = 0;
    };
    // Until every operation started so far has sent its final event.
    WaitResult waitForFinals(std::chrono::milliseconds timeout);
    // Reports events while time passes.
    void pause(std::chrono::milliseconds duration);
    void drain();
    // Waits (up to timeout) for running operations, then ends the workflow.
    void end(std::chrono::milliseconds timeout);

    int32_t exitCode() const { return exitCode_; }
    // Ctrl+C was pressed: cancel was sent, the caller should stop.
    bool interrupted() const { return interruptsSeen_ > 0; }
    bool abandoned() const { return interruptsSeen_ > 1; }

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
    bool ended_ = false;
    int32_t exitCode_ = 0;
    std::string operation_ = "operation";  // what notifications belong to
    int expectedFinals_ = 0;
    int finalsSeen_ = 0;
    int interruptsSeen_ = 0;
    int interruptBase_ = 0;
};

} // namespace wqimhost
