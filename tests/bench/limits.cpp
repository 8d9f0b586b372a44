#include "tests/bench/limits.h"

#include "platform/drivers/terminal/kitty.h"
#include "platform/drivers/terminal/pixels.h"
#include "platform/drivers/terminal/sixel_encoder.h"

#include <png.h>
#include <sixel/sixel.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace benchlimits {

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
constexpr std::size_t ChunkSize = 4096;

using Indices = std::vector<std::uint8_t>;

void AppendPng(png_structp Png, png_bytep Data, png_size_t Size) {
    auto *Out = static_cast<std::string *>(png_get_io_ptr(Png));
    Out->append(reinterpret_cast<const char *>(Data), Size);
}

void NoFlush(png_structp) {}

// A 4-bit palette PNG of Width x Height indices, with the filters given; empty on failure.
std::string Png(const Indices &Pixels, int Width, int Height, int Filters) {
    std::string Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, &Info);
        return {};
    }
    png_set_write_fn(Png, &Out, AppendPng, NoFlush);
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color Colours[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colours[I] = {graph::DefaultPalette[I][0], graph::DefaultPalette[I][1],
                      graph::DefaultPalette[I][2]};
    }
    png_set_PLTE(Png, Info, Colours, CUBE3D_PALETTE_SIZE);
    png_set_compression_level(Png, 9);
    png_set_compression_mem_level(Png, 9);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, Filters);
    png_write_info(Png, Info);
    std::vector<png_byte> Row(static_cast<std::size_t>(Width + 1) / 2);
    for (int Y = 0; Y < Height; ++Y) {
        const std::uint8_t *From = Pixels.data() + static_cast<std::size_t>(Y) * Width;
        std::fill(Row.begin(), Row.end(), 0);
        for (int X = 0; X < Width; ++X) {
            Row[static_cast<std::size_t>(X / 2)] |=
                static_cast<png_byte>((From[X] & 15) << (X % 2 == 0 ? 4 : 0));
        }
        png_write_row(Png, Row.data());
    }
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return Out;
}

std::string SmallestPng(const Indices &Pixels, int Width, int Height) {
    std::string Best;
    for (const int Filters : {PNG_FILTER_NONE, PNG_FILTER_UP, PNG_ALL_FILTERS}) {
        std::string Bytes = Png(Pixels, Width, Height, Filters);
        if (Best.empty() || (!Bytes.empty() && Bytes.size() < Best.size())) {
            Best = std::move(Bytes);
        }
    }
    return Best;
}

std::size_t KittyCommandBytes(const std::string &Keys, const std::string &More,
                              const std::string &Payload) {
    std::size_t Bytes = 0;
    for (std::size_t At = 0; At == 0 || At < Payload.size(); At += ChunkSize) {
        const std::size_t Part = std::min(ChunkSize, Payload.size() - At);
        // ESC _ G, the keys, "m=0;" or "m=1;", the part, ESC backslash.
        Bytes += 3 + (At == 0 ? Keys : More).size() + 4 + Part + 2;
    }
    return Bytes;
}

// What the terminal's placement of the picture is, as the driver works it out from the
// terminal's size; sixel keeps off the last row.
struct Screen {
    terminal::PixelArea Area;
    terminal::Placement Placement;
};

Screen ScreenOf(const Terminal &On, bool Sixel) {
    Screen S;
    S.Area = terminal::AreaFromPixels(On.Cols, On.Rows, On.Cols * CellWidth, On.Rows * CellHeight);
    if (Sixel) {
        S.Area.Rows -= 1;
    }
    S.Placement = terminal::PlacePicture(graph::Width, graph::Height, S.Area);
    return S;
}

struct DitherFree {
    void operator()(sixel_dither_t *Dither) const {
        sixel_dither_unref(Dither);
    }
};

int Collect(char *Data, int Size, void *Out) {
    static_cast<std::string *>(Out)->append(Data, static_cast<std::size_t>(Size));
    return Size;
}

// A channel as the driver has libsixel write it: the percentage a terminal turns back into the
// value nearest to it, as the smallest value libsixel writes as that percentage.
unsigned char WrittenValue(std::uint8_t Value) {
    const int Percent = terminal::PercentFor(Value);
    for (int V = 0; V < 256; ++V) {
        if ((V * 100 + 127) / 255 == Percent) {
            return static_cast<unsigned char>(V);
        }
    }
    return 255;
}

// A sixel picture of the indices, with a register for each colour used and no other.
std::string SixelOfUsedColours(const Indices &Pixels, int Width, int Height) {
    std::array<int, CUBE3D_PALETTE_SIZE> Register{};
    Register.fill(-1);
    for (std::uint8_t P : Pixels) {
        Register[P & 15] = 0;
    }
    std::vector<unsigned char> Palette;
    int Used = 0;
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        if (Register[static_cast<std::size_t>(I)] == 0) {
            Register[static_cast<std::size_t>(I)] = Used++;
            for (int C = 0; C < 3; ++C) {
                Palette.push_back(WrittenValue(graph::DefaultPalette[I][C]));
            }
        }
    }
    std::vector<unsigned char> Remapped(Pixels.size());
    for (std::size_t I = 0; I < Pixels.size(); ++I) {
        Remapped[I] = static_cast<unsigned char>(Register[Pixels[I] & 15]);
    }
    sixel_dither_t *Made = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&Made, Used, nullptr))) {
        return {};
    }
    const std::unique_ptr<sixel_dither_t, DitherFree> Dither(Made);
    sixel_dither_set_pixelformat(Made, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(Made, SIXEL_DIFFUSE_NONE);
    sixel_dither_set_palette(Made, Palette.data());
    std::string Out = "\x1bP0;1";
    sixel_output_t *Output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&Output, Collect, &Out, nullptr))) {
        return {};
    }
    sixel_output_set_skip_dcs_envelope(Output, 1);
    sixel_output_set_palette_type(Output, SIXEL_PALETTETYPE_RGB);
    sixel_output_set_encode_policy(Output, SIXEL_ENCODEPOLICY_SIZE);
    const SIXELSTATUS Status = sixel_encode(Remapped.data(), Width, Height, 0, Made, Output);
    sixel_output_unref(Output);
    if (SIXEL_FAILED(Status)) {
        return {};
    }
    return Out + "\x1b\\";
}

std::string CursorTo(int Col, int Row) {
    return "\x1b[" + std::to_string(Row + 1) + ";" + std::to_string(Col + 1) + "H";
}

} // namespace

std::vector<std::size_t> KittyLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On) {
    const Screen S = ScreenOf(On, false);
    std::vector<std::size_t> Bytes;
    for (std::size_t K = 1; K < Frames.size(); ++K) {
        const terminal::Rect Picture = graph::Changed(Frames[K], Frames[K - 1]);
        if (Picture.Empty()) {
            Bytes.push_back(0);
            continue;
        }
        const terminal::Rect Part = terminal::OnScreen(Picture, S.Placement);
        const Indices Pixels = terminal::ScreenPixels(Frames[K].data(), graph::Width, graph::Height,
                                                      S.Placement, Part);
        const std::string Encoded = SmallestPng(Pixels, Part.Width, Part.Height);
        const std::string Payload = terminal::Base64(
            reinterpret_cast<const std::uint8_t *>(Encoded.data()), Encoded.size());
        const std::string Keys = "a=f,r=1,i=1,x=" + std::to_string(Part.X - S.Placement.Left) +
                                 ",y=" + std::to_string(Part.Y - S.Placement.Top) + ",f=100,q=2,";
        Bytes.push_back(KittyCommandBytes(Keys, "a=f,r=1,q=2,", Payload));
    }
    return Bytes;
}

std::vector<std::size_t> SixelLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On) {
    const Screen S = ScreenOf(On, true);
    // The driver's own limit where the terminal states none.
    constexpr int Largest = 1000;
    std::vector<std::size_t> Bytes;
    for (std::size_t K = 1; K < Frames.size(); ++K) {
        const terminal::Rect Picture = graph::Changed(Frames[K], Frames[K - 1]);
        const terminal::Rect Part =
            terminal::FromCellCorner(terminal::OnScreen(Picture, S.Placement), S.Area);
        std::size_t Sum = 0;
        for (terminal::Rect Piece : terminal::SplitIntoPieces(Part, S.Area, Largest, Largest)) {
            Piece.Height = std::max(Piece.Height, std::min(terminal::SixelEncoder::MinHeight,
                                                           S.Area.Height() - Piece.Y));
            const Indices Pixels = terminal::ScreenPixels(Frames[K].data(), graph::Width,
                                                          graph::Height, S.Placement, Piece);
            Sum += CursorTo(Piece.X / S.Area.CellWidth, Piece.Y / S.Area.CellHeight).size() +
                   SixelOfUsedColours(Pixels, Piece.Width, Piece.Height).size();
        }
        Bytes.push_back(Sum);
    }
    return Bytes;
}

} // namespace benchlimits
