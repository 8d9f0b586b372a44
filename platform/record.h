// The recorder: with CUBE3D_RECORD=FILE.gif every picture the screen shows is also added to one
// animated GIF, whatever driver shows it. The kernel calls it beside the driver; no driver
// knows about it.
#pragma once

#include "platform/graph.h"

#include <string>

namespace record {

// Starts the recording CUBE3D_RECORD names; nothing to do when it is unset or empty. With
// RealTime each frame lasts as long as it was on the screen, otherwise the time
// CUBE3D_RECORD_FRAME_MS gives (1/25 s without it). Returns false, with the reason in Why, when
// that setting is refused or the file cannot be created: the name is anything but a regular
// file or a new name in a folder that exists (a symbolic link included), or the file cannot be
// begun beside it. Nothing at the name is touched yet.
bool Open(bool RealTime, std::string &Why);

// Adds the picture just shown, of which only Changed differs from the one before (the kernel's
// rectangle; the first frame is the whole screen whatever it says). With the first, the
// recording takes the name given, replacing a regular file there. A write that fails is
// remembered for Failed.
void Frame(const graph::Framebuffer &Pixels, const graph::Rectangle &Changed);

// Gives the last frame its time on the screen and closes the file; a recording that never got
// a picture is removed, and whatever had the name keeps it.
void Close();

// Why the recording could not be written ("cube3d: ..."), or empty while all is well.
const std::string &Failed();

} // namespace record
