// What of each frame a window driver converts into the copy it draws from, the same for every
// window driver: the rectangle the kernel says changed, unless the copy holds no picture of the
// frame's size and palette yet.
#pragma once

#include "platform/driver.h"
#include "platform/rectangle.h"

#include <cstddef>
#include <cstdint>

namespace window {

// A rectangle of the frame, in pixels.
using Area = driverkit::Rectangle;

class FrameChanges {
  public:
    // The part of Frame that differs from what the copy holds: the changed rectangle, or all of
    // the frame when the copy holds none of its size and palette yet: the first frame, a new
    // size, a new palette (which recolours every pixel). From then on the copy is taken to hold
    // the frame.
    Area Take(const Cube3dFrame &Frame);

  private:
    bool Holds_ = false;
    int Width_ = 0;
    int Height_ = 0;
    std::uint8_t Palette_[CUBE3D_PALETTE_SIZE][3] = {};
};

// Writes Part of Frame into Copy, a picture as wide as the frame, each pixel as its palette
// index's entry in Colours.
template <class Pixel>
void Convert(const Cube3dFrame &Frame, const Area &Part,
             const Pixel (&Colours)[CUBE3D_PALETTE_SIZE], Pixel *Copy) {
    for (int Y = Part.Y; Y < Part.Y + Part.Height; ++Y) {
        const std::size_t Row = static_cast<std::size_t>(Y) * Frame.width;
        const std::uint8_t *From = Frame.pixels + Row;
        Pixel *To = Copy + Row;
        for (int X = Part.X; X < Part.X + Part.Width; ++X) {
            To[X] = Colours[From[X] % CUBE3D_PALETTE_SIZE];
        }
    }
}

} // namespace window
