// Measures the Windows program's window under wine against the Linux program's window, in the
// same run on the same private Xvfb display with a window manager, taking turns: the time from
// Enter (typed while the legend waits) to the window viewable, and to the start picture shown in
// it whole; then the processor time each program uses a key, for keys pressed one at a time,
// each picture waited for, and the time the Windows program uses while it waits for a key.
// Wine's server is kept up for the whole run, as in the tests, so that a start does not make
// one.
//
// Usage: cube3d-windows-window-bench [runs] [cube3d.exe]; the programs are this build's and,
// unless named, the windows preset's.
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"
#include "tests/support/wait.h"
#include "tests/support/wine.h"
#include "tests/support/x_pictures.h"
#include "tests/support/x_tools.h"
#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path LinuxProgram = CUBE3D_PROGRAM;
// The legend's last line, whatever line end follows it: once it is out, the program waits for
// Enter.
const std::string LegendEnd =
    Legend.substr(Legend.rfind("7-8"), Legend.size() - Legend.rfind("7-8") - 1);

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

struct XDisplayCloser {
    void operator()(Display *D) const {
        XCloseDisplay(D);
    }
};
using DisplayPtr = std::unique_ptr<Display, XDisplayCloser>;

// The window titled cube3d anywhere under Top (a window manager puts it in a frame), or 0.
Window FindCube(Display *Dpy, Window Top) {
    XTextProperty Name{};
    if (XGetWMName(Dpy, Top, &Name) != 0 && Name.value != nullptr) {
        const bool Cube = Name.nitems == 6 && std::memcmp(Name.value, "cube3d", 6) == 0;
        XFree(Name.value);
        if (Cube) {
            return Top;
        }
    }
    Window Root = 0;
    Window Parent = 0;
    Window *Children = nullptr;
    unsigned N = 0;
    Window Found = 0;
    if (XQueryTree(Dpy, Top, &Root, &Parent, &Children, &N) == 0) {
        return 0;
    }
    for (unsigned I = 0; I < N && Found == 0; ++I) {
        Found = FindCube(Dpy, Children[I]);
    }
    if (Children != nullptr) {
        XFree(Children);
    }
    return Found;
}

bool Viewable(Display *Dpy, Window W) {
    XWindowAttributes Attributes{};
    return XGetWindowAttributes(Dpy, W, &Attributes) != 0 && Attributes.map_state == IsViewable;
}

std::vector<std::uint32_t> Grab(Display *Dpy, Window W) {
    XImage *Img = XGetImage(Dpy, W, 0, 0, graph::Width, graph::Height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> Px;
    if (Img == nullptr) {
        return Px;
    }
    for (int J = 0; J < graph::Height; ++J) {
        for (int I = 0; I < graph::Width; ++I) {
            Px.push_back(static_cast<std::uint32_t>(XGetPixel(Img, I, J)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(Img);
    return Px;
}

struct Start {
    double Viewable = -1;
    double Picture = -1;
    double IdleCpu = -1;
    // Milliseconds of processor time a key.
    double KeyCpu = -1;
};

// One start of the program: Enter, the window viewable, the start picture in it; with Idle, the
// processor time used over that many seconds of waiting for a key; with Keys, that many presses
// of 1, each picture waited for, and the processor time they took. Esc ends it.
Start Once(Display *Dpy, const std::vector<std::string> &Command, int Idle, int Keys = 0) {
    Start Result;
    Session Run(Command, {{"CUBE3D_ADAPTER", ""}, {"CUBE3D_SCALE", "1"}}, Session::Streams{});
    if (!WaitFor([&] { return Run.Output().find(LegendEnd) != std::string::npos; })) {
        std::fprintf(stderr, "no legend: %s\n", Run.Errors().c_str());
        return Result;
    }
    const Image Expected = AsShown(PictureAfter(""), 1);
    const auto Enter = Clock::now();
    Run.Write("\n");
    Window Win = 0;
    const auto Deadline = Enter + 20s;
    while (Clock::now() < Deadline && Result.Picture < 0) {
        if (Win == 0) {
            Win = FindCube(Dpy, DefaultRootWindow(Dpy));
        }
        if (Win != 0 && Result.Viewable < 0 && Viewable(Dpy, Win)) {
            Result.Viewable = Ms(Clock::now() - Enter);
        }
        if (Win != 0 && Result.Viewable >= 0 && Grab(Dpy, Win) == Expected.Rgb) {
            Result.Picture = Ms(Clock::now() - Enter);
        }
        std::this_thread::sleep_for(200us);
    }
    if (Idle > 0 && Result.Picture >= 0) {
        const double Before = ProcessorSeconds(Run.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(Idle));
        Result.IdleCpu = ProcessorSeconds(Run.Pid()) - Before;
    }
    if (Keys > 0 && Result.Picture >= 0) {
        std::vector<Image> Pictures;
        for (int I = 1; I <= Keys; ++I) {
            Pictures.push_back(AsShown(PictureAfter(std::string(I, '1')), 1));
        }
        const double Before = ProcessorSeconds(Run.Pid());
        bool Shown = true;
        for (int I = 0; I < Keys && Shown; ++I) {
            PressKeys({"1"});
            Shown = WaitFor([&] { return Grab(Dpy, Win) == Pictures[I].Rgb; }, 5s);
        }
        if (Shown) {
            Result.KeyCpu = 1000.0 * (ProcessorSeconds(Run.Pid()) - Before) / Keys;
        }
    }
    PressKeys({"Escape"});
    Run.Ended();
    return Result;
}

void Say(const char *What, std::vector<double> Times) {
    std::sort(Times.begin(), Times.end());
    if (Times.empty() || Times.front() < 0) {
        std::printf("  %-44s  not seen\n", What);
        return;
    }
    std::printf("  %-44s  median %6.1f ms (%.1f to %.1f)\n", What, Times[Times.size() / 2],
                Times.front(), Times.back());
}

} // namespace

int main(int argc, char **argv) {
    const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::filesystem::path WindowsProgram = argc > 2 ? argv[2] : CUBE3D_WINDOWS_PROGRAM;
    constexpr int Keys = 100;
    Xvfb Server(1600, 1200);
    if (!Server.Ok()) {
        std::fprintf(stderr, "%s\n", Server.Error().c_str());
        return 1;
    }
    Session Manager(std::vector<std::string>{"openbox"}, Environment{}, Session::Streams{});
    if (!WindowManagerManages()) {
        std::fprintf(stderr, "openbox did not start\n");
        return 1;
    }
    Wine Windows;
    if (!Windows.Ok()) {
        std::fprintf(stderr, "%s\n", Windows.Error().c_str());
        return 1;
    }
    DisplayPtr Dpy(XOpenDisplay(nullptr));
    if (!Dpy) {
        return 1;
    }
    std::vector<double> LinuxViewable, LinuxPicture, WineViewable, WinePicture;
    for (int I = 0; I < Runs; ++I) {
        const Start Linux = Once(Dpy.get(), {LinuxProgram.string()}, 0);
        LinuxViewable.push_back(Linux.Viewable);
        LinuxPicture.push_back(Linux.Picture);
        const Start Wined = Once(Dpy.get(), Wine::Command(WindowsProgram), 0);
        WineViewable.push_back(Wined.Viewable);
        WinePicture.push_back(Wined.Picture);
    }
    const Start Idle = Once(Dpy.get(), Wine::Command(WindowsProgram), 5);
    const Start LinuxKeys = Once(Dpy.get(), {LinuxProgram.string()}, 0, Keys);
    const Start WineKeys = Once(Dpy.get(), Wine::Command(WindowsProgram), 0, Keys);
    std::printf("Enter to the window, %d starts each, taking turns (Xvfb 1600x1200, openbox):\n",
                Runs);
    Say("Linux window viewable", LinuxViewable);
    Say("Linux window showing the start picture", LinuxPicture);
    Say("Windows window under wine viewable", WineViewable);
    Say("Windows window under wine showing the picture", WinePicture);
    std::printf("  Windows window under wine waiting 5 s for a key: %.3f s of processor time\n",
                Idle.IdleCpu);
    std::printf("  processor time a key, %d keys one at a time: Linux %.3f ms, Windows under "
                "wine %.3f ms\n",
                Keys, LinuxKeys.KeyCpu, WineKeys.KeyCpu);
    return 0;
}
