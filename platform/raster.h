// The rasteriser: which pixels of the screen a line sets.
#pragma once

#include "platform/graph.h"

#include <cstdint>

namespace raster {

// Sets the pixels of the line from (X1, Y1) to (X2, Y2) that lie on the screen. Along the
// major axis step i = 0..n sets the pixel whose minor offset is i * minor / n rounded half
// away from the start; clipping only skips pixels, so a line partly off screen sets exactly
// the on-screen pixels of the whole line.
void Line(graph::Framebuffer &Pixels, std::int64_t X1, std::int64_t Y1, std::int64_t X2,
          std::int64_t Y2, std::uint8_t Color);

} // namespace raster
