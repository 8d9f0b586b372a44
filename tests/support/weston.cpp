#include "tests/support/weston.h"

#include "tests/support/wait.h"
#include "tests/support/x_tools.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

const std::string SocketName = "cube3d-test";
const std::string CursorTheme = "cube3d-test-invisible";

// An Xcursor file (the format cursor themes are made of) holding one image of one fully
// transparent pixel, its hot spot on it.
std::string InvisibleCursor() {
    constexpr std::uint32_t ImageType = 0xfffd0002;
    constexpr std::uint32_t NominalSize = 24;
    const std::vector<std::uint32_t> Words = {
        // The file header: its size, the version, one entry in the table of contents.
        16, 0x10000, 1,
        // The entry: an image of the nominal size, at the byte after the table.
        ImageType, NominalSize, 28,
        // The image: its header's size, type, size and version, then width and height, hot
        // spot, delay, and the one ARGB pixel.
        36, ImageType, NominalSize, 1, 1, 1, 0, 0, 0, 0x00000000};
    std::string File = "Xcur";
    for (const std::uint32_t Word : Words) {
        for (int Byte = 0; Byte < 4; ++Byte) {
            File += static_cast<char>((Word >> (8 * Byte)) & 0xFF);
        }
    }
    return File;
}

// The theme that a client of this compositor takes its pointer from, with the invisible image
// under every name the arrow goes by.
void WriteCursorTheme(const fs::path &Icons) {
    const fs::path Cursors = Icons / CursorTheme / "cursors";
    fs::create_directories(Cursors);
    for (const char *Name : {"left_ptr", "default", "arrow", "top_left_arrow"}) {
        std::ofstream(Cursors / Name, std::ios::binary) << InvisibleCursor();
    }
}

// The X window weston says its output is, from the line "x11 output WxH, window id N" of its
// log; empty until it has said so.
std::string OutputWindowIn(const std::string &Log) {
    const std::string Label = "window id ";
    const std::size_t At = Log.find(Label);
    if (At == std::string::npos) {
        return "";
    }
    const std::size_t Digits = At + Label.size();
    const std::size_t End = Log.find_first_not_of("0123456789", Digits);
    if (End == std::string::npos || End == Digits) {
        return "";
    }
    return Log.substr(Digits, End - Digits);
}

bool Viewable(const std::string &Window) {
    int ExitCode = 0;
    const std::string Info = RunCommand({"xwininfo", "-id", Window}, &ExitCode);
    return ExitCode == 0 && Info.find("Map State: IsViewable") != std::string::npos;
}

bool Focused(const std::string &Window) {
    return std::strtoul(RunCommand({"xdotool", "getwindowfocus"}).c_str(), nullptr, 0) ==
           std::strtoul(Window.c_str(), nullptr, 0);
}

} // namespace

// The X display has room beside the output, so that a client that went to X instead of
// Wayland would open its window somewhere else than on the output.
Weston::Weston(int Width, int Height) : X_(Width + 640, Height + 480) {
    if (!X_.Ok()) {
        Why_ = "no X display for weston: " + X_.Error();
        return;
    }
    WriteCursorTheme(Runtime_.Path() / "icons");
    Session::Streams With;
    With.Input = Session::InputNull;
    With.EndsWithTest = true;
    try {
        Server_.emplace(
            std::vector<std::string>{
                "weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                "--width=" + std::to_string(Width), "--height=" + std::to_string(Height),
                "--socket=" + SocketName, "--log=" + (Runtime_.Path() / "weston.log").string(),
                // No weston.ini of the machine's, and no dimming of an output left idle.
                "--no-config", "--idle-time=0"},
            Environment{{"XDG_RUNTIME_DIR", Runtime_.Path().string()},
                        {"WAYLAND_DISPLAY", ""},
                        {"WAYLAND_SOCKET", ""}},
            With);
    } catch (const std::exception &Failure) {
        Why_ = std::string("cannot start weston: ") + Failure.what();
        return;
    }
    // Ready once it listens on its socket and its output window is on the screen.
    std::string Window;
    WaitFor([&] {
        Window = OutputWindowIn(Log());
        return !Server_->Running() ||
               (!Window.empty() && fs::exists(Runtime_.Path() / SocketName) && Viewable(Window));
    });
    if (!Server_->Running() || Window.empty() || !Viewable(Window)) {
        Why_ = "weston did not start: " + Log() + Server_->Errors();
        Server_->Stop(SIGTERM);
        return;
    }
    // Without a window manager nothing gives weston's window the keyboard.
    WaitFor([&] {
        RunCommand({"xdotool", "windowfocus", Window});
        return Focused(Window);
    });
    if (!Focused(Window)) {
        Why_ = "weston's output window " + Window + " does not take the keyboard focus";
        Server_->Stop(SIGTERM);
        return;
    }
    OutputWindow_ = Window;
}

Weston::~Weston() {
    if (Server_) {
        Server_->Stop(SIGTERM);
    }
}

Environment Weston::ClientEnvironment() const {
    return {{"WAYLAND_DISPLAY", SocketName},
            {"XDG_RUNTIME_DIR", Runtime_.Path().string()},
            {"DISPLAY", ""},
            {"XCURSOR_PATH", (Runtime_.Path() / "icons").string()},
            {"XCURSOR_THEME", CursorTheme},
            {"XCURSOR_SIZE", "24"}};
}

Image Weston::Screenshot() const {
    return testsupport::Screenshot(OutputWindow_);
}

void Weston::Kill() {
    if (Server_) {
        Server_->Stop(SIGKILL);
    }
}

std::string Weston::Log() const {
    return ReadFile(Runtime_.Path() / "weston.log");
}

} // namespace testsupport
