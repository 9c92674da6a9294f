// This program started again as a child process: a test program running
// only one test, disabled tests included, with one environment variable set
// for it; or any program with arguments of its own.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace wqim::test {

class ChildProcess {
public:
    ChildProcess(const std::string& testName, const std::string& variable, const std::string& value);
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // The child's exit code; -1 when it was not started or was killed.
    int wait();
    // Whether the child has ended by then; wait() then gives its exit code.
    // For a child that may never end: the limit only ends the watching.
    bool endsWithin(std::chrono::milliseconds limit);
    // Ends the child at once, as a crash would, and waits for it.
    void kill();

private:
    void start(const std::vector<std::string>& arguments);
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
    bool done_ = false;
    int exitCode_ = -1;
};

} // namespace wqim::test
