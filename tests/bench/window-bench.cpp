// Measures the real program in a window on a private Xvfb display, as a user meets it:
// - from Enter (typed while the legend waits) to the start picture in the window;
// - from a key press to the changed picture, one key at a time;
// - a burst of keys sent at once, to the last picture;
// - the processor time the program uses per key, one at a time and in the burst;
// - the processor time used while the window waits for a key;
// - the peak resident memory.
// Keys go in through the XTEST extension, pictures are read back with XGetImage; every
// picture waited for is checked against the picture the key loop draws for the same keys.
//
// Usage: cube3d-window-bench [program] [idle seconds]; the program defaults to the cube3d
// beside this binary.
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"
#include "tests/support/wait.h"
#include "tests/support/x_pictures.h"
#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

// The legend's last line: once it is out, the program waits for Enter.
const std::string LegendEnd = Legend.substr(Legend.rfind("7-8"));

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

struct XDisplayCloser {
    void operator()(Display *D) const {
        XCloseDisplay(D);
    }
};
using DisplayPtr = std::unique_ptr<Display, XDisplayCloser>;

// The window titled cube3d among the root's children, or 0.
Window FindCube(Display *Dpy) {
    Window Root = 0;
    Window Parent = 0;
    Window *Children = nullptr;
    unsigned N = 0;
    Window Found = 0;
    if (XQueryTree(Dpy, DefaultRootWindow(Dpy), &Root, &Parent, &Children, &N) == 0) {
        return 0;
    }
    for (unsigned I = 0; I < N && Found == 0; ++I) {
        // The title in whatever encoding SDL wrote it; "cube3d" reads the same in all.
        XTextProperty Name{};
        if (XGetWMName(Dpy, Children[I], &Name) != 0 && Name.value != nullptr) {
            if (Name.nitems == 6 && std::memcmp(Name.value, "cube3d", 6) == 0) {
                Found = Children[I];
            }
            XFree(Name.value);
        }
    }
    if (Children != nullptr) {
        XFree(Children);
    }
    return Found;
}

// A part of the window as 0xRRGGBB pixels; empty while the window cannot be read.
std::vector<std::uint32_t> Grab(Display *Dpy, Window W, int X, int Y, int Width, int Height) {
    XErrorHandler Old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XImage *Img = XGetImage(Dpy, W, X, Y, static_cast<unsigned>(Width),
                            static_cast<unsigned>(Height), AllPlanes, ZPixmap);
    XSync(Dpy, False);
    XSetErrorHandler(Old);
    std::vector<std::uint32_t> Px;
    if (Img == nullptr) {
        return Px;
    }
    Px.reserve(static_cast<std::size_t>(Width) * Height);
    for (int J = 0; J < Height; ++J) {
        for (int I = 0; I < Width; ++I) {
            Px.push_back(static_cast<std::uint32_t>(XGetPixel(Img, I, J)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(Img);
    return Px;
}

void Press(Display *Dpy, KeyCode Code) {
    XTestFakeKeyEvent(Dpy, Code, True, 0);
    XTestFakeKeyEvent(Dpy, Code, False, 0);
    XFlush(Dpy);
}

long PeakKiB(pid_t Pid) {
    std::ifstream StatusFile("/proc/" + std::to_string(Pid) + "/status");
    for (std::string Line; std::getline(StatusFile, Line);) {
        if (Line.rfind("VmHWM:", 0) == 0) {
            return std::atol(Line.c_str() + 6);
        }
    }
    return -1;
}

double Percentile(std::vector<double> V, double P) {
    std::sort(V.begin(), V.end());
    return V[static_cast<std::size_t>(std::lround(P * static_cast<double>(V.size() - 1)))];
}

bool Measure(const std::string &Program, int Scale, int IdleSeconds) {
    Xvfb Server(1600, 1200);
    if (!Server.Ok()) {
        std::fprintf(stderr, "%s\n", Server.Error().c_str());
        return false;
    }
    DisplayPtr Dpy(XOpenDisplay(nullptr));
    if (!Dpy) {
        std::fprintf(stderr, "cannot open %s\n", Server.Display().c_str());
        return false;
    }
    const int W = graph::Width * Scale;
    const int H = graph::Height * Scale;
    constexpr int Commands = 200;
    constexpr int Burst = 240;
    const std::string One(Commands, '1');
    const Image StartPicture = AsShown(PictureAfter(""), Scale);
    const Image AfterCommands = AsShown(PictureAfter(One), Scale);
    const Image AfterBurst = AsShown(PictureAfter(One + std::string(Burst, '2')), Scale);

    Session Run(
        Program,
        {{"CUBE3D_ADAPTER", ""}, {"SDL_VIDEODRIVER", ""}, {"CUBE3D_SCALE", std::to_string(Scale)}});
    // Enter is pressed once the legend is there and the program waits for it.
    if (!WaitFor([&] { return Run.Output().find(LegendEnd) != std::string::npos; })) {
        std::fprintf(stderr, "no legend: %s\n", Run.Errors().c_str());
        return false;
    }
    const auto Enter = Clock::now();
    Run.Write("\n");
    Window Win = 0;
    std::vector<std::uint32_t> Shown;
    const auto Deadline = Enter + std::chrono::seconds(20);
    while (Clock::now() < Deadline) {
        if (Win == 0) {
            Win = FindCube(Dpy.get());
        }
        if (Win != 0 && (Shown = Grab(Dpy.get(), Win, 0, 0, W, H)) == StartPicture.Rgb) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto FirstPicture = Clock::now();
    if (Shown != StartPicture.Rgb) {
        std::fprintf(stderr, "the start picture did not appear\n");
        return false;
    }

    const double CpuBefore = ProcessorSeconds(Run.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(IdleSeconds));
    const double IdleCpu = ProcessorSeconds(Run.Pid()) - CpuBefore;

    // One key at a time: the part of the window the cube turns in, watched for the change.
    const int Left = 120 * Scale;
    const int Size = 160 * Scale;
    const KeyCode KeyOne = XKeysymToKeycode(Dpy.get(), XK_1);
    const KeyCode KeyTwo = XKeysymToKeycode(Dpy.get(), XK_2);
    std::vector<double> PerCommand;
    std::vector<std::uint32_t> Before = Grab(Dpy.get(), Win, Left, Left, Size, Size);
    const double CommandsCpuStart = ProcessorSeconds(Run.Pid());
    for (int I = 0; I < Commands; ++I) {
        const auto Sent = Clock::now();
        Press(Dpy.get(), KeyOne);
        std::vector<std::uint32_t> Now;
        while ((Now = Grab(Dpy.get(), Win, Left, Left, Size, Size)) == Before &&
               Clock::now() - Sent < std::chrono::seconds(5)) {
        }
        PerCommand.push_back(Ms(Clock::now() - Sent));
        Before = Now;
    }
    const double CommandsCpu = ProcessorSeconds(Run.Pid()) - CommandsCpuStart;
    if (!WaitFor([&] { return Grab(Dpy.get(), Win, 0, 0, W, H) == AfterCommands.Rgb; }, 5s)) {
        std::fprintf(stderr, "the picture after %d commands is not the key loop's\n", Commands);
        return false;
    }

    const double BurstCpuStart = ProcessorSeconds(Run.Pid());
    const auto BurstStart = Clock::now();
    for (int I = 0; I < Burst; ++I) {
        XTestFakeKeyEvent(Dpy.get(), KeyTwo, True, 0);
        XTestFakeKeyEvent(Dpy.get(), KeyTwo, False, 0);
    }
    XFlush(Dpy.get());
    while (Grab(Dpy.get(), Win, 0, 0, W, H) != AfterBurst.Rgb &&
           Clock::now() - BurstStart < std::chrono::seconds(20)) {
    }
    const auto BurstEnd = Clock::now();
    const bool BurstShown = Grab(Dpy.get(), Win, 0, 0, W, H) == AfterBurst.Rgb;
    const double BurstCpu = ProcessorSeconds(Run.Pid()) - BurstCpuStart;
    const long Peak = PeakKiB(Run.Pid());

    Press(Dpy.get(), XKeysymToKeycode(Dpy.get(), XK_Escape));
    // -1: it did not end.
    const int Code = Run.Ended() ? Run.Result()->ExitCode : -1;

    std::printf("window at scale %d (%dx%d):\n", Scale, W, H);
    std::printf("  Enter to the start picture      %8.1f ms\n", Ms(FirstPicture - Enter));
    std::printf("  key to changed picture (%d keys) median %.2f ms, 90%% %.2f ms, max %.2f ms\n",
                Commands, Percentile(PerCommand, 0.5), Percentile(PerCommand, 0.9),
                Percentile(PerCommand, 1.0));
    std::printf("  burst of %d keys to the last picture %8.1f ms (%.3f ms a key)%s\n", Burst,
                Ms(BurstEnd - BurstStart), Ms(BurstEnd - BurstStart) / Burst,
                BurstShown ? "" : "  NOT SHOWN");
    std::printf("  processor time a key, one at a time %8.3f ms (%d keys)\n",
                1000.0 * CommandsCpu / Commands, Commands);
    std::printf("  processor time a key, in the burst  %8.3f ms (%d keys)\n",
                1000.0 * BurstCpu / Burst, Burst);
    std::printf("  processor time while waiting %d s  %8.3f s (%.2f%% of one core)\n", IdleSeconds,
                IdleCpu, 100.0 * IdleCpu / IdleSeconds);
    std::printf("  peak resident memory            %8ld KiB\n", Peak);
    std::printf("  exit code after Esc             %8d\n", Code);
    return BurstShown && Code == 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string Program =
        argc > 1 ? argv[1] : (std::filesystem::path(argv[0]).parent_path() / "cube3d").string();
    const int Idle = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bool Ok = true;
    for (int Scale : {1, 2}) {
        Ok = Measure(Program, Scale, Idle) && Ok;
    }
    return Ok ? 0 : 1;
}
