// Standard output and error as UTF-8 text, and the one live status line of
// a terminal. Used from the main thread only: the library's callbacks hand
// their events to the workflow's queue instead of printing.
#pragma once
#include <string>

namespace wqimhost {

class Console {
public:
    static Console& get();
    ~Console() { releaseEcho(); }

    bool terminal() const { return terminal_; }
    int width() const;  // columns of the terminal; 80 when unknown

    // A whole line (the status line, if shown, is put aside first).
    void line(const std::string& utf8);
    // A line on standard error, its control characters shown, not obeyed.
    void errorLine(const std::string& utf8);
    // Replaces the status line; shown on a terminal only.
    void status(const std::string& utf8);
    // Leaves the status line as it stands and moves below it.
    void keepStatus();
    void flush();
    // Whether a write to standard output failed, so that what was written
    // since is not known to be out.
    bool outputFailed() const;

    // While held, a terminal at the input shows nothing of what is typed,
    // Ctrl+C's "^C" included, so that nothing lands inside the status line.
    void holdEcho();
    void releaseEcho();

private:
    Console();
    void write(const std::string& utf8, bool toError);
    void clearStatus();

    bool terminal_ = false;
    bool errorTerminal_ = false;
    std::size_t statusWidth_ = 0;  // characters of the status line on screen
    bool statusShown_ = false;
    bool echoHeld_ = false;
#ifndef _WIN32
    unsigned savedLocalModes_ = 0;  // the terminal's c_lflag while echo is held
#endif
};

} // namespace wqimhost
