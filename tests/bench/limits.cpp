/*
 * Works out, without sending anything to a terminal, how many bytes the changed part of each frame
 * takes as kitty commands or as sixel pictures. ScreenOf places the picture, the difference
 * between neighbouring frames gives the part to send, and its screen pixels are then packed with
 * zlib or libsixel. The kitty path adds the commands' framing to the size of a PNG that is never
 * assembled, while the sixel path builds the real text and measures it.
 */
#include "tests/bench/limits.h"

#include "platform/drivers/terminal/kitty.h"
#include "platform/drivers/terminal/pixels.h"
#include "platform/drivers/terminal/sixel_encoder.h"

#include <sixel/sixel.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace benchlimits {

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
// The most payload one command carries, counted in base64 characters and not in PNG bytes: 4096
// characters hold 3072 bytes.
constexpr std::size_t ChunkSize = 4096;

using Indices = std::vector<std::uint8_t>;

// The deflated size of the scanlines at zlib's level 9 with the strategy given.
std::size_t Deflated(const Indices &Scanlines, int Strategy) {
    z_stream Stream{};
    if (deflateInit2(&Stream, 9, Z_DEFLATED, 15, 9, Strategy) != Z_OK) {
        // The largest size stands for a failure, so the std::min over several attempts passes it
        // by.
        return SIZE_MAX;
    }
    // With room for deflateBound's worst case, the single Z_FINISH call below can end the stream.
    std::vector<std::uint8_t> Out(deflateBound(&Stream, Scanlines.size()));
    Stream.next_in = const_cast<std::uint8_t *>(Scanlines.data());
    Stream.avail_in = static_cast<uInt>(Scanlines.size());
    Stream.next_out = Out.data();
    Stream.avail_out = static_cast<uInt>(Out.size());
    const int Status = deflate(&Stream, Z_FINISH);
    const std::size_t Bytes = Stream.total_out;
    deflateEnd(&Stream);
    return Status == Z_STREAM_END ? Bytes : SIZE_MAX;
}

std::size_t KittyCommandBytes(const std::string &Keys, const std::string &More,
                              std::size_t PngBytes) {
    // Base64 gives four characters for every three bytes begun, padding included: 100 bytes make
    // 34 groups, 136 characters.
    const std::size_t Payload = (PngBytes + 2) / 3 * 4;
    std::size_t Bytes = 0;
    // The test for 0 makes an empty payload still cost one command. A payload of 5000 characters
    // gives two, of 4096 and 904, the second with the shorter keys of More.
    for (std::size_t At = 0; At == 0 || At < Payload; At += ChunkSize) {
        const std::size_t Part = std::min(ChunkSize, Payload - At);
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
        // Taken off before PlacePicture, so that the placement is worked out for the smaller area.
        S.Area.Rows -= 1;
    }
    S.Placement = terminal::PlacePicture(graph::Width, graph::Height, S.Area);
    return S;
}

// Drops the dither's reference on every way out of SixelOfUsedColours, the early returns included.
struct DitherFree {
    void operator()(sixel_dither_t *Dither) const {
        sixel_dither_unref(Dither);
    }
};

// libsixel's write callback: it may run many times for one picture, so it appends. Out is the
// string handed to sixel_output_new.
int Collect(char *Data, int Size, void *Out) {
    static_cast<std::string *>(Out)->append(Data, static_cast<std::size_t>(Size));
    return Size;
}

// A channel as the driver has libsixel write it: the percentage a terminal turns back into the
// value nearest to it, as the smallest value libsixel writes as that percentage.
unsigned char WrittenValue(std::uint8_t Value) {
    const int Percent = terminal::PercentFor(Value);
    for (int V = 0; V < 256; ++V) {
        // For 33 percent the search stops at 83, as 8427 / 255 is 33 while 82 gives 8327 / 255,
        // which is 32.
        if ((V * 100 + 127) / 255 == Percent) {
            return static_cast<unsigned char>(V);
        }
    }
    return 255;
}

// A sixel picture of the indices, with a register for each colour used and no other.
std::string SixelOfUsedColours(const Indices &Pixels, int Width, int Height) {
    std::array<int, CUBE3D_PALETTE_SIZE> Register{};
    // Here -1 means unused and 0 means seen; the next loop turns each 0 into a register number in
    // palette order. Colours 0, 7 and 10 get registers 0, 1 and 2.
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
        // Masked as in the marking loop, so each pixel finds a register that was given out.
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
    // As the envelope is skipped below, the introducer is written here and the terminator at the
    // end. The second parameter, 1, leaves pixels that are not drawn as they were.
    std::string Out = "\x1bP0;1";
    sixel_output_t *Output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&Output, Collect, &Out, nullptr))) {
        return {};
    }
    sixel_output_set_skip_dcs_envelope(Output, 1);
    sixel_output_set_palette_type(Output, SIXEL_PALETTETYPE_RGB);
    sixel_output_set_encode_policy(Output, SIXEL_ENCODEPOLICY_SIZE);
    const SIXELSTATUS Status = sixel_encode(Remapped.data(), Width, Height, 0, Made, Output);
    // Released before the status is tested, so that a failed encoding gives it back too.
    sixel_output_unref(Output);
    if (SIXEL_FAILED(Status)) {
        return {};
    }
    return Out + "\x1b\\";
}

std::string CursorTo(int Col, int Row) {
    // Cells count from 0 here and from 1 in the escape sequence, so column 0 of row 0 is "1;1".
    return "\x1b[" + std::to_string(Row + 1) + ";" + std::to_string(Col + 1) + "H";
}

} // namespace

std::vector<std::size_t> KittyLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On) {
    const Screen S = ScreenOf(On, false);
    std::vector<std::size_t> Bytes;
    // The first frame has nothing before it to differ from, so entry K - 1 of the result belongs
    // to frame K.
    for (std::size_t K = 1; K < Frames.size(); ++K) {
        const terminal::Rect Picture = graph::Changed(Frames[K], Frames[K - 1]);
        if (Picture.Empty()) {
            // An unchanged frame still gets its entry, which keeps the entries in step with the
            // frames.
            Bytes.push_back(0);
            continue;
        }
        const terminal::Rect Part = terminal::OnScreen(Picture, S.Placement);
        const Indices Pixels = terminal::ScreenPixels(Frames[K].data(), graph::Width, graph::Height,
                                                      S.Placement, Part);
        const std::size_t Png = SmallestPngBytes(Pixels, Part.Width, Part.Height);
        // Part is in screen pixels, while x and y count from the image's own corner: a part at 130
        // with the picture at 100 gives x=30. The keys a=f and r=1 edit the frame already shown.
        const std::string Keys = "a=f,r=1,i=1,x=" + std::to_string(Part.X - S.Placement.Left) +
                                 ",y=" + std::to_string(Part.Y - S.Placement.Top) + ",f=100,q=2,";
        Bytes.push_back(KittyCommandBytes(Keys, "a=f,r=1,q=2,", Png));
    }
    return Bytes;
}

std::size_t KittyFirstLimit(const graph::Framebuffer &Frame, const Terminal &On) {
    const Screen S = ScreenOf(On, false);
    const terminal::Rect Part{S.Placement.Left, S.Placement.Top, S.Placement.Width,
                              S.Placement.Height};
    const Indices Pixels =
        terminal::ScreenPixels(Frame.data(), graph::Width, graph::Height, S.Placement, Part);
    // The image starts at a cell, and X and Y shift it inside that cell: a left edge of 100 pixels
    // is column 12 and X=4.
    const std::string Keys = "a=T,i=1,C=1,X=" + std::to_string(Part.X % CellWidth) +
                             ",Y=" + std::to_string(Part.Y % CellHeight) + ",f=100,q=2,";
    return KittyCommandBytes(Keys, "q=2,", SmallestPngBytes(Pixels, Part.Width, Part.Height));
}

// Sizes a palette PNG by packing its scanlines, deflating them under three filterings with three
// strategies each, and adding the fixed chunks to the smallest result.
std::size_t SmallestPngBytes(const Indices &Pixels, int Width, int Height) {
    // The colours used, numbered in their order in the palette.
    std::array<int, 256> Number{};
    Number.fill(-1);
    for (const std::uint8_t P : Pixels) {
        Number[P] = 0;
    }
    int Colours = 0;
    for (int &N : Number) {
        if (N == 0) {
            N = Colours++;
        }
    }
    // A palette PNG has 1, 2, 4 or 8 bits a pixel, so three colours need 2. Rows are padded to
    // whole bytes: ten such pixels are 20 bits, 3 bytes.
    const int Depth = Colours <= 2 ? 1 : Colours <= 4 ? 2 : Colours <= 16 ? 4 : 8;
    const std::size_t RowBytes = (static_cast<std::size_t>(Width) * Depth + 7) / 8;
    std::vector<Indices> Rows(static_cast<std::size_t>(Height), Indices(RowBytes, 0));
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; ++X) {
            const int Bit = X * Depth;
            const int Value = Number[Pixels[static_cast<std::size_t>(Y) * Width + X]];
            // The leftmost pixel takes the highest bits. At depth 4, pixel 3 starts at bit 12, so
            // its shift is 0 and it fills the low half of byte 1.
            Rows[static_cast<std::size_t>(Y)][static_cast<std::size_t>(Bit / 8)] |=
                static_cast<std::uint8_t>(Value << (8 - Depth - Bit % 8));
        }
    }
    // Each row filtered none (0) or Up (2): all Up, none, or Up where the row repeats.
    enum class Filtering { None, Up, UpWhereRepeated };
    std::size_t Best = SIZE_MAX;
    for (const Filtering F : {Filtering::None, Filtering::Up, Filtering::UpWhereRepeated}) {
        Indices Scanlines;
        Scanlines.reserve((RowBytes + 1) * static_cast<std::size_t>(Height));
        for (std::size_t Y = 0; Y < Rows.size(); ++Y) {
            // The first row has no row above it to subtract, so it is left unfiltered in all three
            // cases.
            const bool Up = Y > 0 && (F == Filtering::Up ||
                                      (F == Filtering::UpWhereRepeated && Rows[Y] == Rows[Y - 1]));
            Scanlines.push_back(Up ? 2 : 0);
            for (std::size_t I = 0; I < RowBytes; ++I) {
                // The difference wraps modulo 256, as PNG's filters do: 0x10 less 0x20 is 0xF0. A
                // repeated row becomes all zeros.
                Scanlines.push_back(Up ? static_cast<std::uint8_t>(Rows[Y][I] - Rows[Y - 1][I])
                                       : Rows[Y][I]);
            }
        }
        for (const int Strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE}) {
            Best = std::min(Best, Deflated(Scanlines, Strategy));
        }
    }
    // Signature, IHDR, PLTE, IDAT and IEND, each chunk 12 bytes besides its data.
    return 8 + (12 + 13) + (12 + 3 * static_cast<std::size_t>(Colours)) + (12 + Best) + 12;
}

std::vector<std::size_t> SixelLimit(const std::vector<graph::Framebuffer> &Frames,
                                    const Terminal &On) {
    const Screen S = ScreenOf(On, true);
    // The driver's own limit where the terminal states none.
    constexpr int Largest = 1000;
    std::vector<std::size_t> Bytes;
    for (std::size_t K = 1; K < Frames.size(); ++K) {
        const terminal::Rect Picture = graph::Changed(Frames[K], Frames[K - 1]);
        // A sixel picture begins at the cursor, which can only stand on a whole cell, so the part
        // is fitted to the cells before it is split.
        const terminal::Rect Part =
            terminal::FromCellCorner(terminal::OnScreen(Picture, S.Placement), S.Area);
        std::size_t Sum = 0;
        for (terminal::Rect Piece : terminal::SplitIntoPieces(Part, S.Area, Largest, Largest)) {
            // Piece is a copy, so its height can grow to the encoder's minimum, but not past the
            // bottom of the area.
            Piece.Height = std::max(Piece.Height, std::min(terminal::SixelEncoder::MinHeight,
                                                           S.Area.Height() - Piece.Y));
            const Indices Pixels = terminal::ScreenPixels(Frames[K].data(), graph::Width,
                                                          graph::Height, S.Placement, Piece);
            // Each piece pays for its own cursor move and its own palette, which holds just the
            // colours found in that piece.
            Sum += CursorTo(Piece.X / S.Area.CellWidth, Piece.Y / S.Area.CellHeight).size() +
                   SixelOfUsedColours(Pixels, Piece.Width, Piece.Height).size();
        }
        Bytes.push_back(Sum);
    }
    return Bytes;
}

} // namespace benchlimits
