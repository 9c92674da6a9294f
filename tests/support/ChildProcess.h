// This test program started again as a child process that runs only one
// test, disabled tests included, with one environment variable set for it.
#pragma once
#include <string>

namespace wqim::test {

class ChildProcess {
public:
    ChildProcess(const std::string& testName, const std::string& variable, const std::string& value);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // The child's exit code; -1 when it was not started or was killed.
    int wait();
    // Ends the child at once, as a crash would, and waits for it.
    void kill();

private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
    bool done_ = false;
    int exitCode_ = -1;
};

} // namespace wqim::test
