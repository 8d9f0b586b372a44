// The graphics kernel: a 640x480 screen of palette indices that the program draws lines on,
// shown through one display driver loaded from the driver directory.
#pragma once

#include "platform/driver.h"
#include "platform/rectangle.h"

#include <array>
#include <cstdint>

// Driver numbers InitGraph takes and writes back; negative ones are errors.
constexpr std::int16_t Detect = 0;
constexpr std::int16_t VgaDriver = 9;
constexpr std::int16_t VgaHiMode = 2;
constexpr std::int16_t GraphNotDetected = -2;
constexpr std::int16_t GraphFileNotFound = -3;
constexpr std::int16_t GraphInvalidDriver = -4;

// Opens the screen. With GraphDriver = Detect it picks an adapter, loads its driver from the
// DOS directory PathToDriver and opens it; it writes the driver and mode chosen back, or a
// negative code into GraphDriver when no screen could be opened.
void InitGraph(std::int16_t &GraphDriver, std::int16_t &GraphMode, const char *PathToDriver);

// Drawing while the screen is not open ends the program, as the old kernel did.
void SetColor(int Color);
void Line(std::int16_t X1, std::int16_t Y1, std::int16_t X2, std::int16_t Y2);

// Shows the last picture, closes the driver and gives the screen back; does nothing when not
// open. A device that cannot show that picture ends the run with exit code 1, as a device lost
// while reading keys does.
void CloseGraph();

// What the old interface did not have: the screen's size and palette as constants, the key read
// that shows the picture first (the program's one key read while the screen is open), the
// driver loaded while the program waits for Enter, and for tests and benchmarks the framebuffer
// itself and a way to open on a driver table held in the process.
namespace graph {

constexpr int Width = CUBE3D_SCREEN_WIDTH;
constexpr int Height = CUBE3D_SCREEN_HEIGHT;
using Framebuffer = std::array<std::uint8_t, Width * Height>;

// The default 16-colour palette, index by index: red, green, blue.
constexpr std::uint8_t DefaultPalette[CUBE3D_PALETTE_SIZE][3] = {
    {0x00, 0x00, 0x00}, // 0 black
    {0x00, 0x00, 0xAA}, // 1 blue
    {0x00, 0xAA, 0x00}, // 2 green
    {0x00, 0xAA, 0xAA}, // 3 cyan
    {0xAA, 0x00, 0x00}, // 4 red
    {0xAA, 0x00, 0xAA}, // 5 magenta
    {0xAA, 0x55, 0x00}, // 6 brown
    {0xAA, 0xAA, 0xAA}, // 7 light grey
    {0x55, 0x55, 0x55}, // 8 dark grey
    {0x55, 0x55, 0xFF}, // 9 light blue
    {0x55, 0xFF, 0x55}, // 10 light green
    {0x55, 0xFF, 0xFF}, // 11 light cyan
    {0xFF, 0x55, 0x55}, // 12 light red
    {0xFF, 0x55, 0xFF}, // 13 light magenta
    {0xFF, 0xFF, 0x55}, // 14 yellow
    {0xFF, 0xFF, 0xFF}, // 15 white
};

bool IsOpen();

// A rectangle of the screen, the driver kit's.
using Rectangle = driverkit::Rectangle;

// The smallest rectangle holding every pixel in which the two pictures differ.
Rectangle Changed(const Framebuffer &Now, const Framebuffer &Before);

// The next key from the open driver, after showing the picture if it changed and no key is
// waiting. End of input reads as Esc (keys::Esc), here and nowhere else; a lost device ends
// the run with exit code 1.
char ReadKey();

// The screen as drawn so far.
const Framebuffer &Pixels();

// Loads the driver file that InitGraph(Detect, PathToDriver) would try first into the process
// (host::LoadModuleAhead) without opening it, and says nothing; on a host that loads nothing
// ahead it does nothing. InitGraph still looks the file up and loads it itself, and says why
// when that fails; it lets the module loaded here go once it has tried its first adapter. A
// program calls this while it waits for its user, so that the InitGraph that follows does not
// wait for the driver's libraries.
void LoadDriverAhead(const char *PathToDriver);

// Opens the screen with a driver table the caller already holds, instead of a driver file.
// Returns false, with the reason in why, when the driver does not open.
bool OpenWithDriver(const Cube3dDriver &Driver, char *Why, std::size_t WhySize);

} // namespace graph
