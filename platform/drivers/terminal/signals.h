// The terminal driver's signal handling: a signal that ends or stops the program gives the
// terminal back first, and one that asks for a redraw wakes the key read.
#pragma once

#include <csignal>
#include <string>

#include <termios.h>

namespace terminal {

// The handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and SIGWINCH, for the
// life of the object. Only one may exist at a time.
class Signals {
  public:
    // Installs the handlers; a wake-up byte goes to wake_fd ('c' after fg, 'w' on a resize).
    // Before curses starts, so that curses leaves these signals to us.
    explicit Signals(int WakeFd);
    ~Signals();
    Signals(const Signals &) = delete;
    Signals &operator=(const Signals &) = delete;

    // From now on a handler gives the terminal back: it writes leave and sets user, and after
    // fg sets the program's settings again and writes enter. Sequences longer than the
    // handlers' buffers are cut.
    void Arm(const termios &User, const std::string &Leave, const std::string &Enter);
    // A line for standard error, written after the terminal is given back by a signal that
    // ends the program (cut as the sequences are).
    void SayAtEnd(const std::string &Line);
    // The picture is gone: the handlers only end or stop the program.
    void Disarm();
    // Whether a wake-up byte was sent since the last call; a byte sent after it is seen by the
    // next.
    bool TakeWakeUp();
};

} // namespace terminal
