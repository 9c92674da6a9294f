/*
 * Runs the current executable again as a child process, with a Windows and a POSIX implementation
 * of the same interface. Both constructors go through start(), which leaves the process handle or
 * pid unset on failure, so started() reports the result and the other calls return early. wait(),
 * endsWithin() and kill() share done_: once the child's end has been collected, they no longer
 * touch the process. The destructor kills a child that is still running.
 */
#include "ChildProcess.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <thread>

#include "ScopedEnvironment.h"

namespace wqim::test {

#ifdef _WIN32

void ChildProcess::start(const std::vector<std::string>& arguments) {
    std::vector<wchar_t> exe(32768);
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    // A result equal to the buffer size means the path was cut off, so it counts as failure just
    // like 0.
    if (length == 0 || length >= exe.size())
        return;
    // The arguments of this project's children hold no quotes or blanks.
    std::wstring command = L"\"" + std::wstring(exe.data()) + L"\"";
    // Widening char by char is right only for ASCII arguments.
    for (const std::string& argument : arguments)
        command += L" " + std::wstring(argument.begin(), argument.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to the command line, hence the mutable data(). The null environment
    // makes the child inherit this process's current one.
    if (CreateProcessW(exe.data(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
    }
}

ChildProcess::ChildProcess(const std::string& testName, const std::string& variable, const std::string& value) {
    // Named so that it lives until start() returns; the child takes its environment when it is
    // created.
    const ScopedEnvironment forChild(variable.c_str(), value.c_str());
    start({"--gtest_also_run_disabled_tests", "--gtest_filter=" + testName});
}

ChildProcess::~ChildProcess() {
    kill();
    if (process_)
        CloseHandle(static_cast<HANDLE>(process_));
}

bool ChildProcess::started() const { return process_ != nullptr; }

int ChildProcess::wait() {
    if (!process_ || done_)
        return exitCode_;
    WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(static_cast<HANDLE>(process_), &code))
        exitCode_ = static_cast<int>(code);
    done_ = true;
    return exitCode_;
}

bool ChildProcess::endsWithin(std::chrono::milliseconds limit) {
    if (!process_ || done_)
        return true;
    if (WaitForSingleObject(static_cast<HANDLE>(process_), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return false;
    // The process has already ended, so this only fetches the exit code and sets done_.
    wait();
    return true;
}

void ChildProcess::kill() {
    if (!process_ || done_)
        return;
    TerminateProcess(static_cast<HANDLE>(process_), 255);
    WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    done_ = true;
    exitCode_ = -1;
}

#else

void ChildProcess::start(const std::vector<std::string>& arguments) {
    // Until exec, the spawned child still runs this same image, so the link leads to the right
    // binary there too.
    std::string exe = "/proc/self/exe";
    // argv needs mutable pointers, and this copy owns the characters they point to until the spawn
    // is done.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{exe.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
        pid_ = pid;
}

ChildProcess::ChildProcess(const std::string& testName, const std::string& variable, const std::string& value) {
    const ScopedEnvironment forChild(variable.c_str(), value.c_str());
    start({"--gtest_also_run_disabled_tests", "--gtest_filter=" + testName});
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::started() const { return pid_ > 0; }

int ChildProcess::wait() {
    if (pid_ <= 0 || done_)
        return exitCode_;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    done_ = true;
    return exitCode_;
}

bool ChildProcess::endsWithin(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || done_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            done_ = true;
            return true;
        }
        // Checked after polling, so a zero limit still polls once. With 25 ms, polls fall at
        // roughly 0, 10, 20 and 30 ms before giving up.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::kill() {
    if (pid_ <= 0 || done_)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the killed child so no zombie remains; its pid may then be reused, so done_ must block
    // further signals.
    waitpid(pid_, &status, 0);
    done_ = true;
    exitCode_ = -1;
}

#endif

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) { start(arguments); }

} // namespace wqim::test
