#include "tests/support/gif.h"

#include "tests/support/program.h"

#include <gif_lib.h>

#include <cstdio>
#include <memory>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

struct GifCloser {
    void operator()(GifFileType *File) const {
        int Error = 0;
        DGifCloseFile(File, &Error);
    }
};

bool HasDefaultPalette(const ColorMapObject *Map) {
    if (Map == nullptr || Map->ColorCount != CUBE3D_PALETTE_SIZE) {
        return false;
    }
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        const GifColorType &C = Map->Colors[I];
        if (C.Red != graph::DefaultPalette[I][0] || C.Green != graph::DefaultPalette[I][1] ||
            C.Blue != graph::DefaultPalette[I][2]) {
            return false;
        }
    }
    return true;
}

} // namespace

Gif ReadGif(const fs::path &File) {
    Gif Result;
    int Error = 0;
    const std::unique_ptr<GifFileType, GifCloser> Decoder(DGifOpenFileName(File.c_str(), &Error));
    if (!Decoder) {
        Result.Error = File.string() + " does not open: " + GifErrorString(Error);
        return Result;
    }
    if (DGifSlurp(Decoder.get()) != GIF_OK) {
        Result.Error = File.string() + " does not decode: " + GifErrorString(Decoder->Error);
        return Result;
    }
    if (Decoder->SWidth != graph::Width || Decoder->SHeight != graph::Height ||
        !HasDefaultPalette(Decoder->SColorMap)) {
        Result.Error = "not a 640x480 GIF with the default palette as its colour table";
        return Result;
    }
    graph::Framebuffer Screen{};
    for (int I = 0; I < Decoder->ImageCount; ++I) {
        const SavedImage &Image = Decoder->SavedImages[I];
        const GifImageDesc &D = Image.ImageDesc;
        GraphicsControlBlock Control{};
        if (DGifSavedExtensionToGCB(Decoder.get(), I, &Control) != GIF_OK ||
            Control.DisposalMode != DISPOSE_DO_NOT ||
            Control.TransparentColor != NO_TRANSPARENT_COLOR || D.ColorMap != nullptr ||
            D.Interlace || D.Left < 0 || D.Top < 0 || D.Left + D.Width > graph::Width ||
            D.Top + D.Height > graph::Height) {
            Result.Error = "frame " + std::to_string(I + 1) +
                           " is not an opaque rectangle of the screen that stays";
            return Result;
        }
        for (int Y = 0; Y < D.Height; ++Y) {
            for (int X = 0; X < D.Width; ++X) {
                Screen[static_cast<std::size_t>(D.Top + Y) * graph::Width + D.Left + X] =
                    Image.RasterBits[Y * D.Width + X];
            }
        }
        Result.Frames.push_back({Screen, Control.DelayTime, D.Left, D.Top, D.Width, D.Height});
    }
    return Result;
}

} // namespace testsupport
