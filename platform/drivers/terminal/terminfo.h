// What the terminal's terminfo description says, read through curses once it is set up: its
// capabilities as the bytes to send, expanded with their parameters.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace terminal {

// A string capability; empty when the description has none.
std::string Capability(const char *Name);
// Capabilities are sent as they are, without the delays some descriptions ask for: "$<5>".
std::string WithoutPadding(const char *Bytes);
// A capability expanded with its parameters; empty when it is empty or does not expand.
std::string WithParameters(const std::string &Capability, int First, int Second = 0);

// A capability with parameters, expanded for each set of values. One that only prints its
// parameters in decimal, as the moves of most terminals do ("\E[%i%p1%d;%p2%dH"), is expanded
// here, at a small part of what asking curses costs; any other by curses.
class Expansion {
  public:
    explicit Expansion(std::string Capability);

    std::string operator()(int First, int Second = 0) const;

  private:
    // Text, then what follows it: a parameter printed, both incremented (%i), or nothing.
    struct Step {
        enum class Then { Nothing, PrintFirst, PrintSecond, Increment };
        std::string Text;
        Then Next = Then::Nothing;
    };

    std::string Capability_;
    // Empty where curses expands it.
    std::vector<Step> Steps_;
};

// The capability of one parameter, as Expansion expands it; empty when there is none.
std::function<std::string(int)> OneParameter(const char *Name);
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
