// The pictures the window must show, under the names the window's and the terminal emulators'
// tests were written with (tests/support/pictures.h and x_pictures.h hold them).
#pragma once

#include "platform/graph.h"
#include "tests/support/pictures.h"
#include "tests/support/x_pictures.h"
#include "tests/window/x11_harness.h"

#include <string>

// NOLINTBEGIN(readability-identifier-naming): the names these tests were written against.
namespace x11test {

// The picture on the screen after these keys, from the program's own key loop run in this
// process (program is the program these tests run, the same code).
inline graph::Framebuffer pictureAfter(const std::string & /*program*/, const std::string &keys) {
    return testsupport::PictureAfter(keys);
}

// The picture as the window shows it at scale, with nothing around it.
inline Image asShown(const graph::Framebuffer &picture, int scale) {
    return FromKit(testsupport::AsShown(picture, scale));
}

} // namespace x11test
// NOLINTEND(readability-identifier-naming)
