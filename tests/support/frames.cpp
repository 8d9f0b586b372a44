// Reading back the image adapter's PNG frames, and running the program to get them: the
// answer every other adapter and host is checked against. Built where libpng and the runner
// are.
#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace testsupport {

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
