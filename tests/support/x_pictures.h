// Pictures of palette indices as a window shows them, and where two images differ.
#pragma once

#include "platform/graph.h"
#include "tests/support/xwd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A Width x Height picture of palette indices as a window must show it: each pixel Scale
// times Scale, placed at (Left, Top) on a black canvas of CanvasWidth x CanvasHeight, in this
// palette.
Image Render(const std::vector<std::uint8_t> &Indices, int Width, int Height, int Scale,
             int CanvasWidth, int CanvasHeight, int Left, int Top,
             const std::uint8_t (*Palette)[3] = graph::DefaultPalette);

// A screen picture at Scale, with nothing around it.
Image AsShown(const graph::Framebuffer &Picture, int Scale);

// Where two images first differ, for a failure message; "identical" when they do not.
std::string DescribeDifference(const Image &Actual, const Image &Expected);

} // namespace testsupport
