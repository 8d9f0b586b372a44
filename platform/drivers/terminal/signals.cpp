// Everything here that a handler touches follows the rules for signal handlers:
// - handlers call only async-signal-safe functions (write, fcntl, tcgetattr, tcsetattr,
//   sigaction, sigprocmask, raise) and keep errno as they found it;
// - they read only the fixed-size global State, which the program fills before it sets
//   State.armed and leaves alone while armed; no locks, no allocation;
// - they never wait on the terminal: output may be stalled (XOFF, a dead link), so the bytes
//   that give it back are written without blocking and the settings are set at once
//   (TCSANOW), both as far as they go, so that a signal that ends the program ends it.
#include "signals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace terminal {

namespace {

constexpr int InFd = STDIN_FILENO;
constexpr int OutFd = STDOUT_FILENO;
constexpr int ErrFd = STDERR_FILENO;

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

struct State {
    volatile sig_atomic_t armed = 0;
    termios user{};    // the terminal's settings before open
    termios program{}; // the settings while the picture was shown, kept while stopped
    char leave[256] = {};
    std::size_t leave_size = 0;
    char enter[256] = {};
    std::size_t enter_size = 0;
    char said_at_end[256] = {};
    std::size_t said_at_end_size = 0;
    int wake_fd = -1; // write end of the pipe that wakes the key read
    // Set before each wake-up byte, so that the program learns of one without a read.
    volatile sig_atomic_t woken = 0;
    std::array<struct sigaction, std::size(Handled)> old_actions{};
};
State g_state;

// Writes what the terminal takes now and drops the rest. The file status flags are shared
// with whoever else uses the terminal, so they are put back as they were.
void WriteWithoutWaiting(int fd, const char *data, std::size_t size) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return;
    }
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    fcntl(fd, F_SETFL, flags);
}

void Wake(char what) {
    g_state.woken = 1;
    if (g_state.wake_fd >= 0) {
        (void)!write(g_state.wake_fd, &what, 1);
    }
}

void GiveTerminalBack() {
    WriteWithoutWaiting(OutFd, g_state.leave, g_state.leave_size);
    tcsetattr(InFd, TCSANOW, &g_state.user);
}

void Unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnFatal(int sig) {
    if (g_state.armed) {
        GiveTerminalBack();
        WriteWithoutWaiting(ErrFd, g_state.said_at_end, g_state.said_at_end_size);
    }
    // The default action then ends the process, so its status tells which signal it was.
    signal(sig, SIG_DFL);
    Unblock(sig);
    raise(sig);
}

void OnStop(int) {
    const int saved = errno;
    if (g_state.armed) {
        tcgetattr(InFd, &g_state.program);
        GiveTerminalBack();
    }
    signal(SIGTSTP, SIG_DFL);
    Unblock(SIGTSTP);
    raise(SIGTSTP);
    // Here again after fg.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction again {};
    again.sa_handler = OnStop;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    if (g_state.armed) {
        tcsetattr(InFd, TCSANOW, &g_state.program);
        WriteWithoutWaiting(OutFd, g_state.enter, g_state.enter_size);
        Wake('c');
    }
    errno = saved;
}

void OnContinue(int) {
    const int saved = errno;
    Wake('c');
    errno = saved;
}

void OnResize(int) {
    const int saved = errno;
    Wake('w');
    errno = saved;
}

} // namespace

bool Signals::TakeWakeUp() {
    if (g_state.woken == 0) {
        return false;
    }
    g_state.woken = 0;
    return true;
}

Signals::Signals(int wake_fd) {
    g_state.wake_fd = wake_fd;
    g_state.woken = 0;
    g_state.said_at_end_size = 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        const int sig = Handled[i];
        action.sa_handler = sig == SIGTSTP    ? OnStop
                            : sig == SIGCONT  ? OnContinue
                            : sig == SIGWINCH ? OnResize
                                              : OnFatal;
        action.sa_flags = (sig == SIGCONT || sig == SIGWINCH) ? SA_RESTART : 0;
        sigaction(sig, &action, &g_state.old_actions[i]);
    }
}

Signals::~Signals() {
    Disarm();
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        sigaction(Handled[i], &g_state.old_actions[i], nullptr);
    }
    g_state.wake_fd = -1;
}

void Signals::Arm(const termios &user, const std::string &leave, const std::string &enter) {
    g_state.armed = 0;
    g_state.user = user;
    g_state.leave_size = std::min(leave.size(), sizeof g_state.leave);
    std::memcpy(g_state.leave, leave.data(), g_state.leave_size);
    g_state.enter_size = std::min(enter.size(), sizeof g_state.enter);
    std::memcpy(g_state.enter, enter.data(), g_state.enter_size);
    g_state.armed = 1;
}

void Signals::SayAtEnd(const std::string &line) {
    const std::string with_end = line.empty() ? line : line + "\n";
    const sig_atomic_t armed = g_state.armed;
    g_state.armed = 0;
    g_state.said_at_end_size = std::min(with_end.size(), sizeof g_state.said_at_end);
    std::memcpy(g_state.said_at_end, with_end.data(), g_state.said_at_end_size);
    g_state.armed = armed;
}

void Signals::Disarm() {
    g_state.armed = 0;
}

} // namespace terminal
