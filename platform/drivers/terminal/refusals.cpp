/*
 * Repeats the terminfo lookup after curses has failed, words its outcome as a message and puts the
 * current terminal back.
 */
#include "refusals.h"

#include <cerrno>
#include <cstring>

namespace terminal {

void DropRejected(TERMINAL *Before) {
    // When cur_term is still Before, deleting it would free the very terminal set again below.
    if (cur_term != nullptr && cur_term != Before) {
        del_curterm(cur_term);
    }
    set_curterm(Before);
}

std::string WhyNoScreen(const char *Term, int OutFd, int Error) {
    TERMINAL *const Before = cur_term;
    int Found = 0;
    // Given somewhere to put its error code, setupterm returns on failure instead of ending the
    // program.
    const bool Usable = setupterm(Term, OutFd, &Found) == OK;
    // Done on success too: the lookup was only a probe, and its results are already in Usable and
    // Found.
    DropRejected(Before);
    if (Usable) {
        // terminfo has the type and curses was given a size: what failed is making its screen.
        return std::string("curses cannot make its screen for the terminal \"") + Term + "\"" +
               (Error == ENOMEM ? std::string(": ") + std::strerror(Error) : std::string());
    }
    if (Found < 0) {
        return "the terminfo database cannot be found";
    }
    if (Found > 0) {
        return std::string("terminfo describes the terminal type \"") + Term +
               "\" as a hard-copy or generic terminal, which curses cannot drive";
    }
    return std::string("the terminal type \"") + Term + "\" is not known to terminfo";
}

} // namespace terminal
