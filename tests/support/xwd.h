// Pictures of a window as xwd takes them, read as 0xRRGGBB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Pixels as 0xRRGGBB, row by row.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Rgb;

    bool operator==(const Image &Other) const {
        return Width == Other.Width && Height == Other.Height && Rgb == Other.Rgb;
    }
};

// An XWD dump (as xwd writes it) of a true-colour window; an empty image when it is not one.
Image ParseXwd(const std::string &Dump);

} // namespace testsupport
