// Measures the real program in a window on a private Xvfb display, as a user meets it:
// - from Enter (typed while the legend waits) to the start picture in the window;
// - from a key press to the changed picture, one key at a time;
// - a burst of keys sent at once, to the last picture;
// - the processor time used while the window waits for a key;
// - the peak resident memory.
// Keys go in through the XTEST extension, pictures are read back with XGetImage; every
// picture waited for is checked against the picture the key loop draws for the same keys.
//
// Usage: cube3d-window-bench [program] [idle seconds]; the program defaults to the cube3d
// beside this binary.
#include "tests/window/expected.h"
#include "tests/window/x11_harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace x11test;
using Clock = std::chrono::steady_clock;

namespace {

const std::string LegendEnd = "7-8 Приблизить | Отдалить объект\n";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct XDisplayCloser {
    void operator()(Display *d) const {
        XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, XDisplayCloser>;

// The window titled cube3d among the root's children, or 0.
Window findCube(Display *dpy) {
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < n && found == 0; ++i) {
        // The title in whatever encoding SDL wrote it; "cube3d" reads the same in all.
        XTextProperty name{};
        if (XGetWMName(dpy, children[i], &name) != 0 && name.value != nullptr) {
            if (name.nitems == 6 && std::memcmp(name.value, "cube3d", 6) == 0) {
                found = children[i];
            }
            XFree(name.value);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// A part of the window as 0xRRGGBB pixels; empty while the window cannot be read.
std::vector<std::uint32_t> grab(Display *dpy, Window w, int x, int y, int width, int height) {
    XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XImage *img = XGetImage(dpy, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(dpy, False);
    XSetErrorHandler(old);
    std::vector<std::uint32_t> px;
    if (img == nullptr) {
        return px;
    }
    px.reserve(static_cast<std::size_t>(width) * height);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            px.push_back(static_cast<std::uint32_t>(XGetPixel(img, i, j)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(img);
    return px;
}

void press(Display *dpy, KeyCode code) {
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XFlush(dpy);
}

// Processor time used by the process so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields after the command name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

bool measure(const std::string &program, int scale, int idleSeconds) {
    Xvfb xvfb(1600, 1200);
    if (!xvfb.ok()) {
        std::fprintf(stderr, "%s\n", xvfb.error().c_str());
        return false;
    }
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy) {
        std::fprintf(stderr, "cannot open %s\n", xvfb.display().c_str());
        return false;
    }
    const int W = graph::Width * scale;
    const int H = graph::Height * scale;
    constexpr int Commands = 200;
    constexpr int Burst = 240;
    const std::string one(Commands, '1');
    const Image startPicture = asShown(pictureAfter(program, ""), scale);
    const Image afterCommands = asShown(pictureAfter(program, one), scale);
    const Image afterBurst = asShown(pictureAfter(program, one + std::string(Burst, '2')), scale);

    Process run({program},
                {"CUBE3D_ADAPTER", "SDL_VIDEODRIVER", "CUBE3D_SCALE=" + std::to_string(scale)});
    // Enter is pressed once the legend is there and the program waits for it.
    if (!waitUntil([&] { return run.output().find(LegendEnd) != std::string::npos; })) {
        std::fprintf(stderr, "no legend: %s\n", run.errors().c_str());
        return false;
    }
    const auto enter = Clock::now();
    run.write("\n");
    Window w = 0;
    std::vector<std::uint32_t> shown;
    const auto deadline = enter + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (w == 0) {
            w = findCube(dpy.get());
        }
        if (w != 0 && (shown = grab(dpy.get(), w, 0, 0, W, H)) == startPicture.rgb) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto firstPicture = Clock::now();
    if (shown != startPicture.rgb) {
        std::fprintf(stderr, "the start picture did not appear\n");
        return false;
    }

    const double cpuBefore = cpuSeconds(run.pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double idleCpu = cpuSeconds(run.pid()) - cpuBefore;

    // One key at a time: the part of the window the cube turns in, watched for the change.
    const int left = 120 * scale;
    const int size = 160 * scale;
    const KeyCode keyOne = XKeysymToKeycode(dpy.get(), XK_1);
    const KeyCode keyTwo = XKeysymToKeycode(dpy.get(), XK_2);
    std::vector<double> perCommand;
    std::vector<std::uint32_t> before = grab(dpy.get(), w, left, left, size, size);
    for (int i = 0; i < Commands; ++i) {
        const auto sent = Clock::now();
        press(dpy.get(), keyOne);
        std::vector<std::uint32_t> now;
        while ((now = grab(dpy.get(), w, left, left, size, size)) == before &&
               Clock::now() - sent < std::chrono::seconds(5)) {
        }
        perCommand.push_back(ms(Clock::now() - sent));
        before = now;
    }
    if (!waitUntil([&] { return grab(dpy.get(), w, 0, 0, W, H) == afterCommands.rgb; }, 5s)) {
        std::fprintf(stderr, "the picture after %d commands is not the image adapter's\n",
                     Commands);
        return false;
    }

    const auto burstStart = Clock::now();
    for (int i = 0; i < Burst; ++i) {
        XTestFakeKeyEvent(dpy.get(), keyTwo, True, 0);
        XTestFakeKeyEvent(dpy.get(), keyTwo, False, 0);
    }
    XFlush(dpy.get());
    while (grab(dpy.get(), w, 0, 0, W, H) != afterBurst.rgb &&
           Clock::now() - burstStart < std::chrono::seconds(20)) {
    }
    const auto burstEnd = Clock::now();
    const bool burstShown = grab(dpy.get(), w, 0, 0, W, H) == afterBurst.rgb;
    const long peak = peakKiB(run.pid());

    press(dpy.get(), XKeysymToKeycode(dpy.get(), XK_Escape));
    const auto code = run.wait();

    std::printf("window at scale %d (%dx%d):\n", scale, W, H);
    std::printf("  Enter to the start picture      %8.1f ms\n", ms(firstPicture - enter));
    std::printf("  key to changed picture (%d keys) median %.2f ms, 90%% %.2f ms, max %.2f ms\n",
                Commands, percentile(perCommand, 0.5), percentile(perCommand, 0.9),
                percentile(perCommand, 1.0));
    std::printf("  burst of %d keys to the last picture %8.1f ms (%.3f ms a key)%s\n", Burst,
                ms(burstEnd - burstStart), ms(burstEnd - burstStart) / Burst,
                burstShown ? "" : "  NOT SHOWN");
    std::printf("  processor time while waiting %d s  %8.3f s (%.2f%% of one core)\n", idleSeconds,
                idleCpu, 100.0 * idleCpu / idleSeconds);
    std::printf("  peak resident memory            %8ld KiB\n", peak);
    std::printf("  exit code after Esc             %8d\n", code.value_or(-1));
    return burstShown && code == 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string program =
        argc > 1 ? argv[1] : (std::filesystem::path(argv[0]).parent_path() / "cube3d").string();
    const int idle = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bool ok = true;
    for (int scale : {1, 2}) {
        ok = measure(program, scale, idle) && ok;
    }
    return ok ? 0 : 1;
}
