// What ends a run from outside on a POSIX host: SIGINT, SIGTERM and SIGHUP.
#include "platform/host.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Previous[std::size(EndingSignals)];
void (*EndingHandler)() = nullptr;

// Runs the recorder's handler, then does what was done before for that signal: as a rule the
// driver's handler giving the terminal back and ending the program, else the default action.
void OnEndingSignal(int Signal, siginfo_t *Info, void *Context) {
    const int Saved = errno;
    if (EndingHandler != nullptr) {
        EndingHandler();
    }
    errno = Saved;
    std::size_t I = 0;
    while (EndingSignals[I] != Signal) {
        ++I;
    }
    const struct sigaction &Before = Previous[I];
    if ((Before.sa_flags & SA_SIGINFO) != 0) {
        Before.sa_sigaction(Signal, Info, Context);
    } else if (Before.sa_handler == SIG_DFL) {
        // Ends the program once this handler returns, by the signal, as it would have.
        signal(Signal, SIG_DFL);
        raise(Signal);
    } else if (Before.sa_handler != SIG_IGN) {
        Before.sa_handler(Signal);
    }
}

} // namespace

namespace host {

void CatchEnding(void (*Handler)()) {
    EndingHandler = Handler;
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        sigaction(EndingSignals[I], nullptr, &Previous[I]);
        struct sigaction Mine {};
        Mine.sa_sigaction = OnEndingSignal;
        Mine.sa_mask = Previous[I].sa_mask;
        Mine.sa_flags = SA_SIGINFO | (Previous[I].sa_flags & SA_RESTART);
        sigaction(EndingSignals[I], &Mine, nullptr);
    }
}

// Puts back what was there, unless someone has since put in a handler of their own.
void ReleaseEnding() {
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        struct sigaction Now {};
        sigaction(EndingSignals[I], nullptr, &Now);
        if ((Now.sa_flags & SA_SIGINFO) != 0 && Now.sa_sigaction == OnEndingSignal) {
            sigaction(EndingSignals[I], &Previous[I], nullptr);
        }
    }
    EndingHandler = nullptr;
}

} // namespace host
