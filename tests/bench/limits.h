// What a picture sent to a terminal must cost at least, worked out from the image adapter's
// frames and not from the driver's output: the changed rectangle as a 4-bit palette PNG in a
// kitty frame edit, and the same sixel pieces the driver sends coded by libsixel with only the
// colour registers each piece uses.
#pragma once

#include "platform/graph.h"

#include <cstddef>
#include <string>
#include <vector>

namespace benchlimits {

// A terminal of Cols x Rows cells of 8x16 pixels.
struct Terminal {
    int Cols;
    int Rows;
};

// The bytes of the kitty command that writes the changed part of each frame into the image
// shown, as the smallest palette PNG libpng makes of it (4 bits a pixel, the 16 colours,
// deflate at level 9, the best of no filter, the Up filter and libpng's adaptive choice),
// base64 and in chunks of 4096, after each frame but the first.
std::vector<std::size_t> KittyLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On);

// The bytes of the sixel pieces that cover the changed part of each frame, from the corner of
// the cell it starts in, each placed by a cursor move and coded by libsixel as the driver has it
// code them but with only the colour registers the piece uses, after each frame but the first.
std::vector<std::size_t> SixelLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On);

} // namespace benchlimits
