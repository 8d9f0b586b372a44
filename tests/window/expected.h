// The pictures the window must show, taken from the image adapter of the same program.
#pragma once

#include "platform/graph.h"
#include "tests/window/x11_harness.h"

#include <string>

namespace x11test {

// The picture on the screen after these keys (bytes as the program reads them), as the image
// adapter of program records it: the frame before the last, the last being the black screen
// left when the cube is erased at the end.
graph::Framebuffer pictureAfter(const std::string &program, const std::string &keys);

// The picture as the window shows it at scale, with nothing around it.
Image asShown(const graph::Framebuffer &picture, int scale);

} // namespace x11test
