// The pictures a test expects and the ones it reads back from the program's PNG frames.
#pragma once

#include "platform/graph.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A palette PNG of 640x480 read back as palette indices of the default palette. Nothing when
// the file is missing, is not a 16-entry palette image of that size, or holds another colour.
std::optional<graph::Framebuffer> ReadFrame(const std::filesystem::path &File);

// A palette PNG as libpng reads it: libpng is the independent decoder of the PNGs the drivers
// write, and checks every chunk's CRC and the pixels' checksum.
struct PalettePng {
    int Width = 0;
    int Height = 0;
    int Depth = 0; // bits a pixel
    std::vector<std::array<std::uint8_t, 3>> Palette;
    std::vector<std::uint8_t> Pixels; // one index a pixel, row by row
};

// The PNG in Bytes; nothing, with libpng's reason in Why, when libpng refuses any of it or it
// is not a palette picture.
std::optional<PalettePng> DecodePalettePng(const std::vector<std::uint8_t> &Bytes,
                                           std::string &Why);

// The frames the image adapter wrote into Folder (000001.png, 000002.png, ...) in order; nothing
// when one of them is not such a picture.
std::optional<std::vector<graph::Framebuffer>> ReadFrames(const std::filesystem::path &Folder);

// The frames the real program writes under the image adapter for these keys, typed after Enter
// and followed by Esc: the answer a picture shown by another adapter is checked against. Empty,
// with a test failure, when the run or a frame goes wrong.
std::vector<graph::Framebuffer> ImageAdapterFrames(const std::filesystem::path &Program,
                                                   const std::string &Keys);

// The picture the program shows right after start: the square (150,150)-(250,250), worked out
// by hand.
graph::Framebuffer StartPicture();

// Every picture the program's own key loop shows for these keys (bytes as the program reads
// them; the end of them reads as Esc), run in this process on a driver that records them: the
// start picture, one for each key that changed the picture, and the black screen left when the
// cube is erased at the end.
std::vector<graph::Framebuffer> PicturesAfter(const std::string &Keys);

// The picture on the screen after these keys: the last of PicturesAfter before the black one.
graph::Framebuffer PictureAfter(const std::string &Keys);

} // namespace testsupport
