// Reading back the image adapter's PNG frames, and running the program to get them: the
// answer every other adapter and host is checked against. Built where libpng and the runner
// are.
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace testsupport {

std::optional<graph::Framebuffer> ReadFrame(const fs::path &File) {
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, File.c_str())) {
        return std::nullopt;
    }
    const bool Palette = (Image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 &&
                         Image.colormap_entries == CUBE3D_PALETTE_SIZE;
    if (!Palette || Image.width != graph::Width || Image.height != graph::Height) {
        png_image_free(&Image);
        return std::nullopt;
    }
    Image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> Rgb(PNG_IMAGE_SIZE(Image));
    if (!png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr)) {
        return std::nullopt;
    }
    graph::Framebuffer Pixels{};
    for (std::size_t I = 0; I < Pixels.size(); ++I) {
        const std::uint8_t *Colour = &Rgb[I * 3];
        int Index = -1;
        for (int C = 0; C < CUBE3D_PALETTE_SIZE; ++C) {
            if (std::memcmp(Colour, graph::DefaultPalette[C], 3) == 0) {
                Index = C;
            }
        }
        if (Index < 0) {
            return std::nullopt;
        }
        Pixels[I] = static_cast<std::uint8_t>(Index);
    }
    return Pixels;
}

std::optional<std::vector<graph::Framebuffer>> ReadFrames(const fs::path &Folder) {
    std::vector<graph::Framebuffer> Result;
    for (unsigned I = 1;; ++I) {
        char Name[16];
        std::snprintf(Name, sizeof Name, "%06u.png", I);
        if (!fs::exists(Folder / Name)) {
            return Result;
        }
        const std::optional<graph::Framebuffer> Frame = ReadFrame(Folder / Name);
        if (!Frame) {
            return std::nullopt;
        }
        Result.push_back(*Frame);
    }
}

std::vector<graph::Framebuffer> ImageAdapterFrames(const fs::path &Program,
                                                   const std::string &Keys) {
    TempFolder Frames;
    const Run Result =
        RunProgram(Program, "\n" + Keys + "\033",
                   {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", Frames.Path().string()}});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Stderr;
    const auto Read = ReadFrames(Frames.Path());
    EXPECT_TRUE(Read) << "a frame is not a 640x480 picture in the 16-colour palette";
    return Read.value_or(std::vector<graph::Framebuffer>{});
}

} // namespace testsupport
