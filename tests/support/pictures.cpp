#include "tests/support/pictures.h"

#include "app/cube3d.h"
#include "tests/support/fake_driver.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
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

namespace {

// What libpng reads from memory and what it reports, outside the function it may longjmp out
// of.
struct Reading {
    const std::vector<std::uint8_t> *Bytes = nullptr;
    std::size_t At = 0;
    std::string Error;
    std::jmp_buf Failed;
    PalettePng Png;
};

void ReadFailed(png_structp Png, png_const_charp Message) {
    auto *Read = static_cast<Reading *>(png_get_error_ptr(Png));
    Read->Error = Message;
    std::longjmp(Read->Failed, 1);
}

// A warning (an ancillary chunk's bad CRC among them) is a refusal too: nothing the drivers
// write deserves one.
void ReadWarned(png_structp Png, png_const_charp Message) {
    ReadFailed(Png, Message);
}

void ReadBytes(png_structp Png, png_bytep Data, png_size_t Size) {
    auto *Read = static_cast<Reading *>(png_get_io_ptr(Png));
    if (Read->Bytes->size() - Read->At < Size) {
        png_error(Png, "the PNG ends early");
    }
    std::memcpy(Data, Read->Bytes->data() + Read->At, Size);
    Read->At += Size;
}

// libpng reports errors by longjmp, so nothing here has a destructor: what is read goes into
// Read, which lives outside.
bool DecodeInto(Reading &Read, png_structp Png, png_infop Info) {
    if (setjmp(Read.Failed)) {
        return false;
    }
    png_set_read_fn(Png, &Read, ReadBytes);
    png_read_info(Png, Info);
    if (png_get_color_type(Png, Info) != PNG_COLOR_TYPE_PALETTE) {
        png_error(Png, "not a palette picture");
    }
    Read.Png.Width = static_cast<int>(png_get_image_width(Png, Info));
    Read.Png.Height = static_cast<int>(png_get_image_height(Png, Info));
    Read.Png.Depth = png_get_bit_depth(Png, Info);
    png_colorp Colours = nullptr;
    int Count = 0;
    png_get_PLTE(Png, Info, &Colours, &Count);
    for (int I = 0; I < Count; ++I) {
        Read.Png.Palette.push_back({Colours[I].red, Colours[I].green, Colours[I].blue});
    }
    // One index a byte, whatever the depth.
    png_set_packing(Png);
    png_read_update_info(Png, Info);
    Read.Png.Pixels.resize(static_cast<std::size_t>(Read.Png.Width) *
                           static_cast<std::size_t>(Read.Png.Height));
    for (int Y = 0; Y < Read.Png.Height; ++Y) {
        png_read_row(Png, Read.Png.Pixels.data() + static_cast<std::size_t>(Y) * Read.Png.Width,
                     nullptr);
    }
    // The rest: the end of the pixels' stream with its checksum, and IEND.
    png_read_end(Png, nullptr);
    if (Read.At != Read.Bytes->size()) {
        png_error(Png, "bytes after IEND");
    }
    return true;
}

} // namespace

std::optional<PalettePng> DecodePalettePng(const std::vector<std::uint8_t> &Bytes,
                                           std::string &Why) {
    Reading Read;
    Read.Bytes = &Bytes;
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Read, ReadFailed, ReadWarned);
    png_infop Info = Png != nullptr ? png_create_info_struct(Png) : nullptr;
    const bool Decoded = Info != nullptr && DecodeInto(Read, Png, Info);
    png_destroy_read_struct(&Png, &Info, nullptr);
    if (!Decoded) {
        Why = Read.Error.empty() ? "libpng cannot start" : Read.Error;
        return std::nullopt;
    }
    return std::move(Read.Png);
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
