// A GIF held in memory decoded by giflib, whatever its screen, colour table and frames: the
// independent check of what the program's own encoder writes. It needs giflib alone, so that
// the fuzzers can use it too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct DecodedImage {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    // Width x Height colour indices, row by row.
    std::vector<std::uint8_t> Pixels;
    // From the graphic control extension before it, or -1 where there is none: the delay in
    // hundredths of a second, the disposal mode, the transparent index (-1 for none).
    int Delay = -1, Disposal = -1, Transparent = -1;
    bool Interlaced = false;
    bool OwnColourTable = false;
};

struct DecodedGif {
    // Empty when giflib decoded the whole file and each image's codes end on the end code,
    // with nothing after it, at the width a decoder reads it.
    std::string Error;
    int Width = 0, Height = 0;
    // The global colour table.
    std::vector<std::array<std::uint8_t, 3>> Colours;
    // From the NETSCAPE2.0 application extension: the times through the loop, 0 for ever, or
    // -1 where there is none.
    int Loops = -1;
    std::vector<DecodedImage> Images;
};

DecodedGif DecodeGif(const std::vector<std::uint8_t> &Bytes);

} // namespace testsupport
