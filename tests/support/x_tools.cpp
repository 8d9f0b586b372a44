#include "tests/support/x_tools.h"

#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testsupport {

std::optional<std::string> FindWindow(const std::string &Title) {
    std::istringstream Tree(RunCommand({"xwininfo", "-root", "-tree"}));
    const std::string Needle = "\"" + Title + "\":";
    for (std::string Line; std::getline(Tree, Line);) {
        if (Line.find(Needle) != std::string::npos) {
            std::istringstream Words(Line);
            std::string Id;
            Words >> Id;
            return Id;
        }
    }
    return std::nullopt;
}

std::optional<WindowGeometry> GeometryOf(const std::string &Window) {
    int ExitCode = 0;
    std::istringstream Info(RunCommand({"xwininfo", "-id", Window}, &ExitCode));
    if (ExitCode != 0) {
        return std::nullopt;
    }
    WindowGeometry G;
    int Found = 0;
    for (std::string Line; std::getline(Info, Line);) {
        auto Value = [&Line](const char *Label, int &Into) {
            const std::size_t At = Line.find(Label);
            if (At == std::string::npos) {
                return false;
            }
            Into = std::atoi(Line.c_str() + At + std::strlen(Label));
            return true;
        };
        Found += static_cast<int>(Value("Absolute upper-left X:", G.X)) +
                 static_cast<int>(Value("Absolute upper-left Y:", G.Y)) +
                 static_cast<int>(Value("Width:", G.Width)) +
                 static_cast<int>(Value("Height:", G.Height));
    }
    return Found == 4 ? std::optional<WindowGeometry>(G) : std::nullopt;
}

void PressKeys(const std::vector<std::string> &Keys) {
    std::vector<std::string> Command = {"xdotool", "key", "--delay", "30"};
    Command.insert(Command.end(), Keys.begin(), Keys.end());
    RunCommand(Command);
}

bool SetKeyRepeat(int DelayMs, int Rate) {
    int ExitCode = 0;
    RunCommand({"xset", "r", "rate", std::to_string(DelayMs), std::to_string(Rate)}, &ExitCode);
    return ExitCode == 0;
}

bool WindowManagerManages(std::chrono::milliseconds Limit) {
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        return false;
    }
    const Window Root = DefaultRootWindow(Dpy);
    const auto End = std::chrono::steady_clock::now() + Limit;
    bool Managed = false;
    while (!Managed && std::chrono::steady_clock::now() < End) {
        const Window Probe = XCreateSimpleWindow(Dpy, Root, 0, 0, 8, 8, 0, 0, 0);
        XMapWindow(Dpy, Probe);
        XSync(Dpy, False);
        Managed = WaitFor(
            [&] {
                Window R = 0;
                Window Parent = 0;
                Window *Children = nullptr;
                unsigned N = 0;
                if (XQueryTree(Dpy, Probe, &R, &Parent, &Children, &N) == 0) {
                    return false;
                }
                if (Children != nullptr) {
                    XFree(Children);
                }
                return Parent != Root;
            },
            std::chrono::milliseconds(500));
        XDestroyWindow(Dpy, Probe);
        XSync(Dpy, False);
    }
    XCloseDisplay(Dpy);
    return Managed;
}

bool RequestClose(const std::string &Window) {
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        return false;
    }
    const ::Window Id = std::strtoul(Window.c_str(), nullptr, 0);
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Id;
    Event.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(XInternAtom(Dpy, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    const Status Sent = XSendEvent(Dpy, Id, False, NoEventMask, &Event);
    XFlush(Dpy);
    XCloseDisplay(Dpy);
    return Sent != 0;
}

bool AddKey(const char *Plain, const char *Shifted) {
    Display *Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr) {
        return false;
    }
    int First = 0;
    int Last = 0;
    XDisplayKeycodes(Dpy, &First, &Last);
    int PerCode = 0;
    KeySym *Map = XGetKeyboardMapping(Dpy, static_cast<KeyCode>(First), Last - First + 1, &PerCode);
    int Spare = -1;
    for (int Code = Last; Code >= First && Spare < 0; --Code) {
        bool Empty = true;
        for (int I = 0; I < PerCode; ++I) {
            Empty = Empty && Map[(Code - First) * PerCode + I] == NoSymbol;
        }
        Spare = Empty ? Code : -1;
    }
    XFree(Map);
    if (Spare >= 0) {
        KeySym Syms[2] = {XStringToKeysym(Plain), XStringToKeysym(Shifted)};
        XChangeKeyboardMapping(Dpy, Spare, 2, Syms, 1);
        XSync(Dpy, False);
    }
    XCloseDisplay(Dpy);
    return Spare >= 0;
}

Image Screenshot(const std::string &Window) {
    int ExitCode = 0;
    const std::string Dump = RunCommand({"xwd", "-silent", "-id", Window}, &ExitCode);
    return ExitCode == 0 ? ParseXwd(Dump) : Image{};
}

} // namespace testsupport
