// Runs a program on a terminal of its own, as an operator would, and types
// Ctrl+C when its output shows given texts:
//   wqim_pty_run [--interrupt-after TEXT]... [--seconds N] -- PROGRAM ARGUMENTS...
// Each TEXT is looked for after the place where the one before it was found.
// Prints everything the terminal showed (the echo of what was typed
// included), then a last line "[exit N]" or "[signal N]"; exits 1 when the
// program could not be run or did not end within N seconds (default 60).
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> interruptAfter;
    double seconds = 60;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (std::strcmp(argv[first], "--interrupt-after") == 0 && first + 1 < argc)
            interruptAfter.push_back(argv[++first]);
        else if (std::strcmp(argv[first], "--seconds") == 0 && first + 1 < argc)
            seconds = std::atof(argv[++first]);
        else {
            std::fprintf(stderr, "wqim_pty_run: unknown argument %s\n", argv[first]);
            return 1;
        }
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr, "usage: wqim_pty_run [--interrupt-after TEXT]... [--seconds N] -- PROGRAM ARGS...\n");
        return 1;
    }

    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("wqim_pty_run: forkpty");
        return 1;
    }
    if (child == 0) {
        execv(argv[first + 1], argv + first + 1);
        std::perror("wqim_pty_run: exec");
        _exit(127);
    }

    std::string shown;
    std::size_t searchFrom = 0;
    std::size_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool timedOut = false;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd reading{master, POLLIN, 0};
        const int ready = poll(&reading, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            char buffer[4096];
            const ssize_t count = read(master, buffer, sizeof buffer);
            if (count <= 0)
                break;  // the terminal closed: the program has ended
            shown.append(buffer, static_cast<std::size_t>(count));
        }
        if (next < interruptAfter.size()) {
            const std::size_t at = shown.find(interruptAfter[next], searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + interruptAfter[next].size();
                ++next;
                const char interrupt = 0x03;  // what the Ctrl+C key sends
                if (write(master, &interrupt, 1) != 1)
                    break;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    if (WIFEXITED(status))
        std::printf("\n[exit %d]\n", WEXITSTATUS(status));
    else
        std::printf("\n[signal %d]\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (timedOut)
        std::fprintf(stderr, "wqim_pty_run: the program did not end within %g s\n", seconds);
    if (next < interruptAfter.size())
        std::fprintf(stderr, "wqim_pty_run: never shown: %s\n", interruptAfter[next].c_str());
    return timedOut ? 1 : 0;
}
