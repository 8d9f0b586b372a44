// What a picture sent to a terminal must cost at least, worked out from the image adapter's
// frames and not from the driver's output: the changed rectangle as the smallest plain palette
// PNG in a kitty frame edit, and the same sixel pieces the driver sends coded by libsixel with
// only the colour registers each piece uses.
#pragma once

#include "platform/graph.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace benchlimits {

// A terminal of Cols x Rows cells of 8x16 pixels.
struct Terminal {
    int Cols;
    int Rows;
};

// The bytes of the kitty command that writes the changed part of each frame into the image
// shown, as the smallest plain palette PNG of it (SmallestPngBytes), base64 and in chunks of
// 4096, after each frame but the first.
std::vector<std::size_t> KittyLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On);

// The same for the first picture, the whole frame placed as the driver places it.
std::size_t KittyFirstLimit(const graph::Framebuffer &Frame, const Terminal &On);

// The bytes of the smallest plain PNG of Width x Height palette indices: only the colours they
// use in its palette, the fewest bits a pixel that hold them, and the best of no filter, the Up
// filter, and Up for each row the same as the one above, each deflated by zlib at level 9 with
// its default, filtered and run-length strategies.
std::size_t SmallestPngBytes(const std::vector<std::uint8_t> &Pixels, int Width, int Height);

// The bytes of the sixel pieces that cover the changed part of each frame, from the corner of
// the cell it starts in, each placed by a cursor move and coded by libsixel as the driver has it
// code them but with only the colour registers the piece uses, after each frame but the first.
std::vector<std::size_t> SixelLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On);

} // namespace benchlimits
