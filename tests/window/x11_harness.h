// A private X display for tests of the window, and the tools that act on it as a user would:
// real key events (xdotool), finding the window (xwininfo) and its picture (xwd).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace x11test {

using namespace std::chrono_literals;

// Polls until ready() holds or the time is up; true when it held. The time only bounds a wait for
// something that must happen; nothing is measured by it.
bool waitUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit = 20s);

// An Xvfb server on a display number it picks itself; DISPLAY is set to it for this process
// and whatever it starts.
class Xvfb {
  public:
    Xvfb(int width, int height);
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    bool ok() const {
        return !display_.empty();
    }
    const std::string &display() const {
        return display_;
    }
    // Why it did not start.
    const std::string &error() const {
        return error_;
    }
    // Ends the server at once, as a display that goes away while in use.
    void kill();

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// Runs a command to its end; its standard output, and its exit status in status.
std::string run(const std::vector<std::string> &argv, int *status = nullptr);

// A program running with pipes for its standard input and output.
class Process {
  public:
    // extraEnv: NAME=value settings on top of this process's environment; a bare NAME unsets.
    Process(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    void write(const std::string &bytes);
    void closeInput();
    // The exit code once it ended, or nullopt when it is still running after limit; -signal when
    // a signal ended it.
    std::optional<int> wait(std::chrono::milliseconds limit = 20s);
    bool running();
    // What it wrote on standard output and standard error so far (read when it has ended).
    std::string output();
    std::string errors();
    pid_t pid() const {
        return pid_;
    }

  private:
    void collect();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> code_;
    std::string output_;
    std::string errors_;
};

// The id of the top-level window with this title, when there is one. xwininfo is used because
// it reads the title SDL writes under any locale.
std::optional<std::string> findWindow(const std::string &title);

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<Geometry> windowGeometry(const std::string &window);

// Sends keys as xdotool names them ("1", "KP_1", "alt+n", "Up", "Escape") to the focused window.
void pressKeys(const std::vector<std::string> &keys);

// Puts a key with these two keysyms (plain, shifted) on a keycode that has none, as a layout
// that types them would; false when no keycode is free.
bool addKey(const char *plain, const char *shifted);

// Waits until a window manager takes windows over: a test window of its own is mapped until one
// is put in a frame. (A manager that is still starting may drop a window's request to be mapped,
// and SDL waits for ever for its window to appear.)
bool windowManagerManages(std::chrono::milliseconds limit = 20s);

// Asks the window to close, as a window manager's close button does.
bool requestClose(const std::string &window);

// Pixels as 0xRRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    bool operator==(const Image &other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

// The window's content as xwd takes it; an empty image when that fails.
Image screenshot(const std::string &window);

// A 640x480 (or any) picture of palette indices as the window must show it: each pixel scale
// times scale, placed at (left, top) on a black canvas of canvasWidth x canvasHeight.
Image render(const std::vector<std::uint8_t> &indices, int width, int height,
             const std::uint8_t (*palette)[3], int scale, int canvasWidth, int canvasHeight,
             int left, int top);

// Where two images first differ, for a failure message.
std::string describeDifference(const Image &actual, const Image &expected);

// The default 16-colour palette.
extern const std::uint8_t DefaultPalette[16][3];

} // namespace x11test
