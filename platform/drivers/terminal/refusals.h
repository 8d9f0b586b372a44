// Why curses refused to set a terminal up, told by its real cause.
#pragma once

#include <string>

#include <curses.h>
#include <term.h>

namespace terminal {

// curses keeps what it read of a type it then rejected (a hard-copy one) as its current
// terminal; this gives that back and puts back the one there was before.
void DropRejected(TERMINAL *Before);

// Why newterm gave no screen for the terminal type Term on OutFd. Error is errno after
// newterm, which the searches of the terminfo directories leave set to whatever their last miss
// was; only an allocation that failed is a reason.
std::string WhyNoScreen(const char *Term, int OutFd, int Error);

} // namespace terminal
