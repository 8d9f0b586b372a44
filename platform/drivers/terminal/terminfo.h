// What the terminal's terminfo description says, read through curses once it is set up: its
// capabilities as the bytes to send, expanded with their parameters.
#pragma once

#include <string>

namespace terminal {

// A string capability; empty when the description has none.
std::string Capability(const char *Name);
// Capabilities are sent as they are, without the delays some descriptions ask for: "$<5>".
std::string WithoutPadding(const char *Bytes);
// A capability expanded with its parameters; empty when it is empty or does not expand.
std::string WithParameters(const std::string &Capability, int First, int Second = 0);

// A numeric capability; 0 when the description has none.
int Number(const char *Name);
bool Flag(const char *Name);
// The description says the terminal takes 24-bit colours (the RGB flag, number or string).
bool HasRgbCapability();

// Curses starts at the size it is given (the driver's open), at most what the picture needs,
// and sets the terminal's scrolling region to that many lines; the sizes it is told later leave
// the region alone. The whole screen of the terminal on OutFd scrolls again, as the user had
// it: a picture taller than the region would scroll it, and so would the shell after the
// program ends.
void WholeScreenScrolls(int OutFd);

} // namespace terminal
