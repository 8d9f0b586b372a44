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
    volatile sig_atomic_t Armed = 0;
    termios User{};    // the terminal's settings before open
    termios Program{}; // the settings while the picture was shown, kept while stopped
    char Leave[256] = {};
    std::size_t LeaveSize = 0;
    char Enter[256] = {};
    std::size_t EnterSize = 0;
    char SaidAtEnd[256] = {};
    std::size_t SaidAtEndSize = 0;
    int WakeFd = -1; // write end of the pipe that wakes the key read
    // Set before each wake-up byte, so that the program learns of one without a read.
    volatile sig_atomic_t Woken = 0;
    std::array<struct sigaction, std::size(Handled)> OldActions{};
};
State GState;

// Writes what the terminal takes now and drops the rest. The file status flags are shared
// with whoever else uses the terminal, so they are put back as they were.
void WriteWithoutWaiting(int Fd, const char *Data, std::size_t Size) {
    const int Flags = fcntl(Fd, F_GETFL);
    if (Flags < 0) {
        return;
    }
    fcntl(Fd, F_SETFL, Flags | O_NONBLOCK);
    while (Size > 0) {
        const ssize_t N = write(Fd, Data, Size);
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            break;
        }
        Data += N;
        Size -= static_cast<std::size_t>(N);
    }
    fcntl(Fd, F_SETFL, Flags);
}

void Wake(char What) {
    GState.Woken = 1;
    if (GState.WakeFd >= 0) {
        (void)!write(GState.WakeFd, &What, 1);
    }
}

void GiveTerminalBack() {
    WriteWithoutWaiting(OutFd, GState.Leave, GState.LeaveSize);
    tcsetattr(InFd, TCSANOW, &GState.User);
}

void Unblock(int Sig) {
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, Sig);
    sigprocmask(SIG_UNBLOCK, &Set, nullptr);
}

void OnFatal(int Sig) {
    if (GState.Armed) {
        GiveTerminalBack();
        WriteWithoutWaiting(ErrFd, GState.SaidAtEnd, GState.SaidAtEndSize);
    }
    // The default action then ends the process, so its status tells which signal it was.
    signal(Sig, SIG_DFL);
    Unblock(Sig);
    raise(Sig);
}

void OnStop(int) {
    const int Saved = errno;
    if (GState.Armed) {
        tcgetattr(InFd, &GState.Program);
        GiveTerminalBack();
    }
    signal(SIGTSTP, SIG_DFL);
    Unblock(SIGTSTP);
    raise(SIGTSTP);
    // Here again after fg.
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, SIGTSTP);
    sigprocmask(SIG_BLOCK, &Set, nullptr);
    struct sigaction Again {};
    Again.sa_handler = OnStop;
    sigemptyset(&Again.sa_mask);
    sigaction(SIGTSTP, &Again, nullptr);
    if (GState.Armed) {
        tcsetattr(InFd, TCSANOW, &GState.Program);
        WriteWithoutWaiting(OutFd, GState.Enter, GState.EnterSize);
        Wake('c');
    }
    errno = Saved;
}

void OnContinue(int) {
    const int Saved = errno;
    Wake('c');
    errno = Saved;
}

void OnResize(int) {
    const int Saved = errno;
    Wake('w');
    errno = Saved;
}

} // namespace

bool Signals::TakeWakeUp() {
    if (GState.Woken == 0) {
        return false;
    }
    GState.Woken = 0;
    return true;
}

Signals::Signals(int WakeFd) {
    GState.WakeFd = WakeFd;
    GState.Woken = 0;
    GState.SaidAtEndSize = 0;
    struct sigaction Action {};
    sigemptyset(&Action.sa_mask);
    for (std::size_t I = 0; I < std::size(Handled); ++I) {
        const int Sig = Handled[I];
        Action.sa_handler = Sig == SIGTSTP    ? OnStop
                            : Sig == SIGCONT  ? OnContinue
                            : Sig == SIGWINCH ? OnResize
                                              : OnFatal;
        Action.sa_flags = (Sig == SIGCONT || Sig == SIGWINCH) ? SA_RESTART : 0;
        sigaction(Sig, &Action, &GState.OldActions[I]);
    }
}

Signals::~Signals() {
    Disarm();
    for (std::size_t I = 0; I < std::size(Handled); ++I) {
        sigaction(Handled[I], &GState.OldActions[I], nullptr);
    }
    GState.WakeFd = -1;
}

void Signals::Arm(const termios &User, const std::string &Leave, const std::string &Enter) {
    GState.Armed = 0;
    GState.User = User;
    GState.LeaveSize = std::min(Leave.size(), sizeof GState.Leave);
    std::memcpy(GState.Leave, Leave.data(), GState.LeaveSize);
    GState.EnterSize = std::min(Enter.size(), sizeof GState.Enter);
    std::memcpy(GState.Enter, Enter.data(), GState.EnterSize);
    GState.Armed = 1;
}

void Signals::SayAtEnd(const std::string &Line) {
    const std::string WithEnd = Line.empty() ? Line : Line + "\n";
    const sig_atomic_t Armed = GState.Armed;
    GState.Armed = 0;
    GState.SaidAtEndSize = std::min(WithEnd.size(), sizeof GState.SaidAtEnd);
    std::memcpy(GState.SaidAtEnd, WithEnd.data(), GState.SaidAtEndSize);
    GState.Armed = Armed;
}

void Signals::Disarm() {
    GState.Armed = 0;
}

} // namespace terminal
