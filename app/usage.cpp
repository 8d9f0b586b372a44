#include "app/cube3d.h"

#include "platform/console.h"
#include "platform/dospath.h"
#include "platform/escape.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char *const Usage = "Usage: cube3d [--help | --version]\n";

// The same text as the manual page and the README; the folder of drive C: follows.
const char *const Help =
    "\n"
    "A wire-frame cube on a 16-colour 640x480 screen that turns 1.5 degrees about the X, Y or\n"
    "Z axis, or comes nearer or moves away, one key press at a time, until Esc. The key legend\n"
    "is written in the terminal; Enter opens the screen: a desktop window, the terminal\n"
    "itself, or PNG files.\n"
    "\n"
    "Keys:\n"
    "  1, 2  turn about Z (1 clockwise, 2 anticlockwise)\n"
    "  3, 4  turn about Y\n"
    "  5, 6  turn about X\n"
    "  7, 8  nearer (x1.1), farther (x0.9)\n"
    "  Esc   erase the cube, give the screen back and exit\n"
    "\n"
    "Settings (environment variables):\n"
    "  CUBE3D_ADAPTER  window, terminal or image: that adapter only\n"
    "                  (default: the window when a display is advertised, else the terminal)\n"
    "  CUBE3D_DRIVE_C  the folder that stands for drive C:\n"
    "                  (default: drive_c beside the program, else ../lib/cube3d/drive_c)\n"
    "  CUBE3D_FRAMES   the folder the image adapter writes its PNG frames to\n"
    "                  (default: frames)\n"
    "  CUBE3D_SCALE    the window's whole scale factor, 1 to 16\n"
    "                  (default: the largest that fits the display)\n"
    "  CUBE3D_TERMINAL_GRAPHICS  how the terminal shows the picture: kitty, sixel,\n"
    "                  cells or auto\n"
    "                  (default: auto, the first of kitty, sixel, cells the terminal shows)\n"
    "  CUBE3D_RECORD   an animated GIF file to record every picture shown into\n"
    "                  (default: none)\n"
    "  CUBE3D_RECORD_FRAME_MS  how long each recorded picture lasts where the screen\n"
    "                  has no real time (the image adapter), in milliseconds, 10 to\n"
    "                  655350, rounded to hundredths of a second (default: 40)\n"
    "  CUBE3D_TRACE    a file to write the trace into, a JSON line for the start,\n"
    "                  each key byte read (the matrices built, the vertices, the\n"
    "                  pixels and how far rounding has moved them) and the end\n"
    "                  (default: none)\n"
    "\n"
    "The display drivers WINDOW.BGI, TERMINAL.BGI and IMAGE.BGI are loaded from c:\\tp\\bgi\\\n"
    "on drive C:, names matched without regard to case. Drive C: is here:\n";

} // namespace

int RunCommandLine(int ArgumentCount, char **Arguments) {
    const char *Argument = ArgumentCount == 2 ? Arguments[1] : "";
    // Written as the legend is, so that output that does not get through ends the run with
    // exit code 1 and the reason.
    if (std::strcmp(Argument, "--help") == 0) {
        WriteText(std::string(Usage) + Help + "  " + dospath::DriveC().u8string() + "\n");
        return 0;
    }
    if (std::strcmp(Argument, "--version") == 0) {
        WriteText("cube3d " CUBE3D_VERSION "\n");
        return 0;
    }
    if (ArgumentCount == 2) {
        std::fprintf(stderr, "cube3d: unknown argument %s\n", escape::Shown(Argument).c_str());
    } else {
        std::fputs("cube3d: one argument at most\n", stderr);
    }
    std::fputs(Usage, stderr);
    return 2;
}
