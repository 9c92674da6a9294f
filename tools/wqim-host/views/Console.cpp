#include "Console.h"

#include <cstdio>

#include "Text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace wqimhost {

#ifdef _WIN32
namespace {

HANDLE consoleOf(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

} // namespace
#endif

Console& Console::get() {
    static Console console;
    return console;
}

Console::Console() {
#ifdef _WIN32
    terminal_ = consoleOf(STD_OUTPUT_HANDLE) != nullptr;
    errorTerminal_ = consoleOf(STD_ERROR_HANDLE) != nullptr;
    // Bytes as written: the same LF lines on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    terminal_ = isatty(STDOUT_FILENO) == 1;
    errorTerminal_ = isatty(STDERR_FILENO) == 1;
#endif
}

int Console::width() const {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE handle = consoleOf(STD_OUTPUT_HANDLE);
    if (handle && GetConsoleScreenBufferInfo(handle, &info) && info.srWindow.Right > info.srWindow.Left)
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

void Console::write(const std::string& utf8, bool toError) {
#ifdef _WIN32
    // A console shows wide text whatever its code page.
    if (toError ? errorTerminal_ : terminal_) {
        const WideText wide = fromUtf8(utf8);
        DWORD written;
        WriteConsoleW(consoleOf(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), wide.data(),
                      static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::fwrite(utf8.data(), 1, utf8.size(), toError ? stderr : stdout);
}

void Console::clearStatus() {
    if (!statusShown_)
        return;
    // Blanks rather than terminal escapes: every console understands them.
    write("\r" + std::string(statusWidth_, ' ') + "\r", false);
    statusShown_ = false;
    statusWidth_ = 0;
}

void Console::line(const std::string& utf8) {
    clearStatus();
    write(utf8 + "\n", false);
    flush();
}

void Console::errorLine(const std::string& utf8) {
    clearStatus();
    std::fflush(stdout);
    write(terminalText(utf8) + "\n", true);
    std::fflush(stderr);
}

void Console::status(const std::string& utf8) {
    if (!terminal_)
        return;
    // One column short of the width, so that the line never wraps.
    const std::size_t room = static_cast<std::size_t>(width() > 1 ? width() - 1 : 1);
    const std::string text = clipToWidth(utf8, room);
    const std::size_t shown = displayWidth(text);
    std::string out = "\r" + text;
    if (shown < statusWidth_)
        out += std::string(statusWidth_ - shown, ' ');
    write(out, false);
    flush();
    statusShown_ = true;
    statusWidth_ = shown;
}

void Console::keepStatus() {
    if (!statusShown_)
        return;
    write("\n", false);
    statusShown_ = false;
    statusWidth_ = 0;
}

void Console::flush() { std::fflush(stdout); }

bool Console::outputFailed() const { return std::ferror(stdout) != 0; }

#ifdef _WIN32

// A console does not echo Ctrl+C, and nothing reads the input meanwhile.
void Console::holdEcho() {}
void Console::releaseEcho() {}

#else

void Console::holdEcho() {
    termios modes{};
    // In the background a change of the terminal would stop the process.
    if (echoHeld_ || !isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp() ||
        tcgetattr(STDIN_FILENO, &modes) != 0)
        return;
    savedLocalModes_ = modes.c_lflag;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
    echoHeld_ = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
}

void Console::releaseEcho() {
    termios modes{};
    if (!echoHeld_ || tcgetattr(STDIN_FILENO, &modes) != 0)
        return;
    modes.c_lflag = static_cast<tcflag_t>(savedLocalModes_);
    // Put back from the background too (after Ctrl+Z and bg), where the
    // change would otherwise stop the process.
    sigset_t quiet, before;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &quiet, &before);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    echoHeld_ = false;
}

#endif

} // namespace wqimhost
