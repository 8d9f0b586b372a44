/*
 * Looks capabilities up by name in the description curses has loaded and folds the library's
 * different failure answers into one empty, zero or false result, which is all a caller has to
 * test. Output goes straight to the descriptor, past stdio.
 */
#include "terminfo.h"

#include "output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <curses.h>
#include <term.h>

#include <sys/ioctl.h>

namespace terminal {

std::string Capability(const char *Name) {
    char *Value = tigetstr(const_cast<char *>(Name));
    // tigetstr gives null for an absent capability and -1 for a name that is not a string
    // capability; neither may reach std::string.
    if (Value == nullptr || Value == reinterpret_cast<char *>(-1)) {
        return {};
    }
    return Value;
}

std::string WithoutPadding(const char *Bytes) {
    std::string Out;
    for (const char *At = Bytes; *At != '\0'; ++At) {
        if (At[0] == '$' && At[1] == '<') {
            const char *End = std::strchr(At, '>');
            if (End != nullptr) {
                // At stops on the '>' and the loop's ++At steps past it: "ab$<5>c" becomes "abc".
                // An unclosed "$<" is copied as text.
                At = End;
                continue;
            }
        }
        Out += *At;
    }
    return Out;
}

std::string WithParameters(const std::string &Capability, int First, int Second) {
    if (Capability.empty()) {
        return {};
    }
    const char *Bytes = tiparm(Capability.c_str(), First, Second);
    return Bytes == nullptr ? std::string() : WithoutPadding(Bytes);
}

int Number(const char *Name) {
    return std::max(0, tigetnum(const_cast<char *>(Name)));
}

bool Flag(const char *Name) {
    return tigetflag(const_cast<char *>(Name)) > 0;
}

bool HasRgbCapability() {
    char Name[] = "RGB";
    if (tigetflag(Name) > 0 || tigetnum(Name) > 0) {
        return true;
    }
    char *Value = tigetstr(Name);
    return Value != nullptr && Value != reinterpret_cast<char *>(-1);
}

void WholeScreenScrolls(int OutFd) {
    winsize Size{};
    const std::string Region = Capability("csr");
    if (Region.empty() || ioctl(OutFd, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0) {
        return;
    }
    // Rows count from 0, so 24 rows give the region 0 to 23.
    const char *Bytes = tiparm(Region.c_str(), 0, Size.ws_row - 1);
    if (Bytes == nullptr) {
        return;
    }
    // Text still buffered in stdout must go out first, or it would arrive after these bytes.
    std::fflush(stdout);
    WriteAll(OutFd, Bytes, std::strlen(Bytes));
}

} // namespace terminal
