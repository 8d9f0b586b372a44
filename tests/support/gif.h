// Reading back a GIF the program recorded, frame by frame as a viewer shows it.
#pragma once

#include "platform/graph.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct GifFrame {
    // The whole screen once this frame is drawn over the ones before it.
    graph::Framebuffer Pixels{};
    // In hundredths of a second.
    int Delay = 0;
    // The rectangle the frame itself holds.
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct Gif {
    // Empty when the file decoded as a 640x480 animation in the default palette whose frames
    // each stay for the next to be drawn over.
    std::string Error;
    std::vector<GifFrame> Frames;
};

// Read by giflib where the build has it, a decoder independent of the program's encoder; else
// by ParseGif.
Gif ReadGif(const std::filesystem::path &File);

// The test kit's own reader, for the bytes of a whole file, on hosts without giflib.
Gif ParseGif(const std::string &Bytes);

// The whole screen after each frame, in order.
std::vector<graph::Framebuffer> Pictures(const Gif &Recorded);

} // namespace testsupport
