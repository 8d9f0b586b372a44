#include "tests/support/x_pictures.h"

#include <cstdio>
#include <sstream>

namespace testsupport {

Image Render(const std::vector<std::uint8_t> &Indices, int Width, int Height, int Scale,
             int CanvasWidth, int CanvasHeight, int Left, int Top,
             const std::uint8_t (*Palette)[3]) {
    Image Result;
    Result.Width = CanvasWidth;
    Result.Height = CanvasHeight;
    Result.Rgb.assign(static_cast<std::size_t>(CanvasWidth) * CanvasHeight, 0);
    for (int Y = 0; Y < Height * Scale; ++Y) {
        for (int X = 0; X < Width * Scale; ++X) {
            const int Cx = Left + X;
            const int Cy = Top + Y;
            if (Cx < 0 || Cy < 0 || Cx >= CanvasWidth || Cy >= CanvasHeight) {
                continue;
            }
            const std::size_t Index = static_cast<std::size_t>(Y / Scale) * Width + X / Scale;
            const std::uint8_t *C = Palette[Indices[Index] % CUBE3D_PALETTE_SIZE];
            Result.Rgb[static_cast<std::size_t>(Cy) * CanvasWidth + Cx] =
                std::uint32_t{C[0]} << 16 | std::uint32_t{C[1]} << 8 | C[2];
        }
    }
    return Result;
}

Image AsShown(const graph::Framebuffer &Picture, int Scale) {
    return Render(std::vector<std::uint8_t>(Picture.begin(), Picture.end()), graph::Width,
                  graph::Height, Scale, graph::Width * Scale, graph::Height * Scale, 0, 0);
}

std::string DescribeDifference(const Image &Actual, const Image &Expected) {
    if (Actual.Width != Expected.Width || Actual.Height != Expected.Height) {
        std::ostringstream S;
        S << "size " << Actual.Width << "x" << Actual.Height << ", expected " << Expected.Width
          << "x" << Expected.Height;
        return S.str();
    }
    std::size_t Differing = 0;
    std::size_t First = 0;
    for (std::size_t I = 0; I < Actual.Rgb.size(); ++I) {
        if (Actual.Rgb[I] != Expected.Rgb[I] && Differing++ == 0) {
            First = I;
        }
    }
    if (Differing == 0) {
        return "identical";
    }
    const auto Width = static_cast<std::size_t>(Actual.Width);
    char Text[160];
    std::snprintf(Text, sizeof Text, "%zu pixels differ; first at (%zu, %zu): %06X, expected %06X",
                  Differing, First % Width, First / Width, static_cast<unsigned>(Actual.Rgb[First]),
                  static_cast<unsigned>(Expected.Rgb[First]));
    return Text;
}

} // namespace testsupport
