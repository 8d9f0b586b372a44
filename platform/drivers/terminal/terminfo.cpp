#include "terminfo.h"

#include "output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include <curses.h>
#include <term.h>

#include <sys/ioctl.h>

namespace terminal {

std::string Capability(const char *Name) {
    char *Value = tigetstr(const_cast<char *>(Name));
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

Expansion::Expansion(std::string Capability) : Capability_(std::move(Capability)) {
    std::vector<Step> Steps(1);
    for (std::size_t At = 0; At < Capability_.size(); ++At) {
        const char C = Capability_[At];
        // Padding is curses' to take out.
        if (C == '$' && At + 1 < Capability_.size() && Capability_[At + 1] == '<') {
            return;
        }
        if (C != '%') {
            Steps.back().Text += C;
            continue;
        }
        const std::string_view Rest = std::string_view(Capability_).substr(At + 1);
        Step::Then Next = Step::Then::Nothing;
        if (Rest.substr(0, 1) == "%") {
            Steps.back().Text += '%';
            ++At;
            continue;
        }
        if (Rest.substr(0, 1) == "i") {
            Next = Step::Then::Increment;
            At += 1;
        } else if (Rest.substr(0, 4) == "p1%d") {
            Next = Step::Then::PrintFirst;
            At += 4;
        } else if (Rest.substr(0, 4) == "p2%d") {
            Next = Step::Then::PrintSecond;
            At += 4;
        } else {
            return;
        }
        Steps.back().Next = Next;
        Steps.emplace_back();
    }
    Steps_ = std::move(Steps);
}

std::string Expansion::operator()(int First, int Second) const {
    if (Steps_.empty()) {
        return WithParameters(Capability_, First, Second);
    }
    std::string Out;
    for (const Step &Step : Steps_) {
        Out += Step.Text;
        switch (Step.Next) {
        case Step::Then::Nothing:
            break;
        case Step::Then::PrintFirst:
            Out += std::to_string(First);
            break;
        case Step::Then::PrintSecond:
            Out += std::to_string(Second);
            break;
        case Step::Then::Increment:
            ++First;
            ++Second;
            break;
        }
    }
    return Out;
}

std::function<std::string(int)> OneParameter(const char *Name) {
    std::string Text = Capability(Name);
    if (Text.empty()) {
        return {};
    }
    return [Expanded = Expansion(std::move(Text))](int Value) { return Expanded(Value); };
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
    const char *Bytes = tiparm(Region.c_str(), 0, Size.ws_row - 1);
    if (Bytes == nullptr) {
        return;
    }
    std::fflush(stdout);
    WriteAll(OutFd, Bytes, std::strlen(Bytes));
}

} // namespace terminal
