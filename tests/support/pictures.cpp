#include "tests/support/pictures.h"

#include "app/cube3d.h"
#include "tests/support/fake_driver.h"
#include "tests/support/files.h"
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

graph::Framebuffer StartPicture() {
    graph::Framebuffer Pixels{};
    auto Set = [&Pixels](int X, int Y, std::uint8_t Colour) {
        Pixels[static_cast<std::size_t>(Y) * graph::Width + static_cast<std::size_t>(X)] = Colour;
    };
    for (int I = 150; I <= 250; ++I) {
        Set(150, I, 13); // left side, light magenta
        Set(250, I, 10); // right side, light green
    }
    for (int I = 150; I <= 250; ++I) {
        Set(I, 150, 7); // top and bottom, light grey, corners included
        Set(I, 250, 7);
    }
    return Pixels;
}

namespace {

std::vector<graph::Framebuffer> LastPicturesAfter(const std::string &Keys, std::size_t Keep) {
    fake::OpenGraph();
    fake::Driver().Keep = Keep;
    for (const char K : Keys) {
        fake::Driver().Keys.push_back(static_cast<unsigned char>(K));
    }
    PlaceCube();
    RunKeyLoop();
    CloseGraph();
    return fake::Driver().Presented;
}

} // namespace

std::vector<graph::Framebuffer> PicturesAfter(const std::string &Keys) {
    return LastPicturesAfter(Keys, SIZE_MAX);
}

graph::Framebuffer PictureAfter(const std::string &Keys) {
    const std::vector<graph::Framebuffer> Pictures = LastPicturesAfter(Keys, 2);
    return Pictures.size() >= 2 ? Pictures[Pictures.size() - 2] : graph::Framebuffer{};
}

} // namespace testsupport
