// The driver kit's palette PNG writer, checked against libpng as the independent decoder: every
// picture reads back to the same size, depth, palette and indices, with every chunk's CRC and
// the pixels' checksum checked on the way.
#include "platform/png_writer.h"
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using testsupport::DecodePalettePng;
using testsupport::PalettePng;

namespace {

// The indices of a case, each below its colour count.
enum class Content { Noise, Diagonal, StartPicture };

struct PictureCase {
    const char *Name;
    int Width;
    int Height;
    int Depth;
    int Colours;
    Content Pixels;
    // Where the picture lies in a larger one (its rows Stride apart), as a changed rectangle
    // of a frame is written; 0 for a picture on its own.
    int Left = 0;
    int Top = 0;
    int Stride = 0;
};

void PrintTo(const PictureCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

// A source of pixels, the picture of a case within it, and the palette to write it with.
struct Source {
    std::vector<std::uint8_t> Pixels;
    std::vector<std::array<std::uint8_t, 3>> Palette;
    palettepng::Picture Picture;
};

Source SourceOf(const PictureCase &Case) {
    Source S;
    const int Stride = Case.Stride != 0 ? Case.Stride : Case.Width;
    const int Rows = Case.Top + Case.Height;
    std::mt19937 Random(static_cast<unsigned>(Case.Width * 7919 + Case.Height));
    if (Case.Pixels == Content::StartPicture) {
        const graph::Framebuffer Start = testsupport::StartPicture();
        S.Pixels.assign(Start.begin(), Start.end());
    } else {
        S.Pixels.resize(static_cast<std::size_t>(Stride) * static_cast<std::size_t>(Rows));
        for (std::size_t I = 0; I < S.Pixels.size(); ++I) {
            const auto X = static_cast<int>(I % static_cast<std::size_t>(Stride));
            const auto Y = static_cast<int>(I / static_cast<std::size_t>(Stride));
            S.Pixels[I] = static_cast<std::uint8_t>(
                (Case.Pixels == Content::Noise ? static_cast<int>(Random() % 256) : X + Y) %
                Case.Colours);
        }
    }
    for (int C = 0; C < Case.Colours; ++C) {
        S.Palette.push_back({static_cast<std::uint8_t>(Random()),
                             static_cast<std::uint8_t>(Random()),
                             static_cast<std::uint8_t>(Random())});
    }
    S.Picture = {S.Pixels.data() + static_cast<std::ptrdiff_t>(Case.Top) * Stride + Case.Left,
                 Case.Width,
                 Case.Height,
                 Stride,
                 reinterpret_cast<const std::uint8_t(*)[3]>(S.Palette.data()),
                 Case.Colours,
                 Case.Depth};
    return S;
}

// The indices of the picture alone, row by row, as the decoder gives them.
std::vector<std::uint8_t> IndicesOf(const palettepng::Picture &Picture) {
    std::vector<std::uint8_t> Indices;
    for (int Y = 0; Y < Picture.Height; ++Y) {
        const std::uint8_t *Row = Picture.Pixels + static_cast<std::ptrdiff_t>(Y) * Picture.Stride;
        Indices.insert(Indices.end(), Row, Row + Picture.Width);
    }
    return Indices;
}

// Odd widths end a row part-way through a byte and part-way through the writer's blocks of
// 16 bytes (128, 64, 32 and 16 pixels at 1, 2, 4 and 8 bits).
const PictureCase PictureCases[] = {
    {"one pixel", 1, 1, 4, 16, Content::Noise},
    {"one pixel of one bit", 1, 1, 1, 2, Content::Noise},
    {"the sixteen colours along a row", 16, 1, 4, 16, Content::Diagonal},
    {"the sixteen colours on every row", 47, 33, 4, 16, Content::Diagonal},
    {"640x480 noise in sixteen colours", 640, 480, 4, 16, Content::Noise},
    {"the start picture", 640, 480, 4, 16, Content::StartPicture},
    {"a changed rectangle of a frame", 101, 57, 4, 16, Content::Noise, 37, 11, 640},
    {"a rectangle at the frame's right edge", 33, 5, 4, 16, Content::Noise, 607, 470, 640},
    {"4 bits, 3 wide", 3, 7, 4, 16, Content::Noise},
    {"4 bits, 31 wide", 31, 9, 4, 16, Content::Noise},
    {"4 bits, 33 wide", 33, 9, 4, 16, Content::Noise},
    {"4 bits, 65 wide, four colours", 65, 3, 4, 4, Content::Noise},
    {"1 bit, 7 wide", 7, 5, 1, 2, Content::Noise},
    {"1 bit, 129 wide", 129, 5, 1, 2, Content::Noise},
    {"2 bits, 63 wide", 63, 5, 2, 4, Content::Noise},
    {"2 bits, 65 wide", 65, 5, 2, 3, Content::Noise},
    {"8 bits, 17 wide, 256 colours", 17, 17, 8, 256, Content::Noise},
    {"8 bits, rows wider than a strip", 70001, 2, 8, 200, Content::Noise},
};

class PalettePngWriter : public testing::TestWithParam<PictureCase> {};

// Deflated by zlib and by the row coder.
TEST_P(PalettePngWriter, ReadsBackAsWritten) {
    const Source S = SourceOf(GetParam());
    palettepng::Writer Zlib;
    palettepng::Writer RowCoder(palettepng::Coder::Rows);
    for (palettepng::Writer *Writer : {&Zlib, &RowCoder}) {
        SCOPED_TRACE(Writer == &RowCoder ? "the row coder" : "zlib");
        std::vector<std::uint8_t> Png;
        std::string Why;
        ASSERT_TRUE(Writer->Write(S.Picture, Png, Why)) << Why;
        const std::optional<PalettePng> Read = DecodePalettePng(Png, Why);
        ASSERT_TRUE(Read) << Why;
        EXPECT_EQ(Read->Width, GetParam().Width);
        EXPECT_EQ(Read->Height, GetParam().Height);
        EXPECT_EQ(Read->Depth, GetParam().Depth);
        EXPECT_EQ(Read->Palette, S.Palette);
        EXPECT_TRUE(Read->Pixels == IndicesOf(S.Picture)) << "the indices differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PalettePngWriter, testing::ValuesIn(PictureCases),
                         testsupport::CaseName());

// One writer for a run of pictures of every size and depth keeps nothing of one in the next:
// each is written as a new writer writes it.
TEST(PalettePngWriterAgain, WritesEachPictureAsANewWriterDoes) {
    palettepng::Writer Kept;
    std::vector<std::uint8_t> Png;
    for (const PictureCase &Case : PictureCases) {
        const Source S = SourceOf(Case);
        std::string Why;
        ASSERT_TRUE(Kept.Write(S.Picture, Png, Why)) << Case.Name << ": " << Why;
        palettepng::Writer Fresh;
        std::vector<std::uint8_t> Expected;
        ASSERT_TRUE(Fresh.Write(S.Picture, Expected, Why)) << Why;
        EXPECT_TRUE(Png == Expected) << Case.Name;
    }
}

// Rows stored once for several, as a picture scaled up repeats them, read back each for the
// rows it stands for: the first of them fewer from a phase, through a strip's end, with the
// terminal writer's settings (rows the same as the one above filtered Up too, or every row
// unfiltered at a level set for each picture, tuned or not, one writer for them all; level 0
// here for the row coder).
TEST(PalettePngWriterRows, EachRowStoredOnceReadsBackForTheRowsItStandsFor) {
    struct Setting {
        int Level;
        palettepng::Tuning Tuned;
        bool NoFilter;
    };
    const Setting Settings[] = {{3, {}, false}, {9, {}, true},
                                {4, {}, true},  {9, {8, 258, 258, 32}, true},
                                {1, {}, false}, {0, {}, true}};
    struct RowsCase {
        int Width, Height, Depth, Scale, Phase;
    };
    const RowsCase Cases[] = {{101, 57, 4, 1, 0}, {101, 57, 4, 2, 0}, {33, 9, 2, 2, 1},
                              {17, 23, 1, 3, 2},  {65, 40, 4, 8, 5},  {40001, 5, 8, 2, 1}};
    palettepng::Writer Writer(3, Z_DEFAULT_STRATEGY, true, 5);
    palettepng::Writer RowCoder(palettepng::Coder::Rows);
    for (const Setting &With : Settings) {
        if (With.Level > 0) {
            Writer.SetLevel(With.Level, With.Tuned, With.NoFilter);
        }
        for (const RowsCase &Case : Cases) {
            SCOPED_TRACE(testing::Message() << Case.Width << "x" << Case.Height << " at scale "
                                            << Case.Scale << " from " << Case.Phase << ", level "
                                            << With.Level << (With.NoFilter ? " unfiltered" : ""));
            const int Stored = (Case.Height - 1 + Case.Phase) / Case.Scale + 1;
            Source S = SourceOf(
                {"stored rows", Case.Width, Stored, Case.Depth, 1 << Case.Depth, Content::Noise});
            S.Picture.Height = Case.Height;
            S.Picture.RowScale = Case.Scale;
            S.Picture.RowPhase = Case.Phase;
            std::vector<std::uint8_t> Expected;
            for (int Y = 0; Y < Case.Height; ++Y) {
                const std::uint8_t *Row =
                    S.Pixels.data() +
                    static_cast<std::size_t>((Y + Case.Phase) / Case.Scale) * Case.Width;
                Expected.insert(Expected.end(), Row, Row + Case.Width);
            }
            std::vector<std::uint8_t> Png;
            std::string Why;
            ASSERT_TRUE((With.Level > 0 ? Writer : RowCoder).Write(S.Picture, Png, Why)) << Why;
            const std::optional<PalettePng> Read = DecodePalettePng(Png, Why);
            ASSERT_TRUE(Read) << Why;
            EXPECT_EQ(Read->Height, Case.Height);
            EXPECT_TRUE(Read->Pixels == Expected) << "the indices differ";
        }
    }
}

// A rectangle of a frame for case number Case: anywhere, of any size, every tenth the whole
// width, every 25th one pixel.
struct FrameRectangle {
    int Left, Top, Columns, Rows;
};
FrameRectangle RandomRectangle(int Case, std::mt19937 &Random) {
    const int Left = Case % 10 == 0 ? 0 : static_cast<int>(Random() % graph::Width);
    const int Columns =
        Case % 10 == 0 ? graph::Width
        : Case % 25 == 1
            ? 1
            : 1 + static_cast<int>(Random() % static_cast<unsigned>(graph::Width - Left));
    const int Top = static_cast<int>(Random() % graph::Height);
    const int Rows =
        Case % 25 == 1
            ? 1
            : 1 + static_cast<int>(Random() % static_cast<unsigned>(graph::Height - Top));
    return {Left, Top, Columns, Rows};
}

// 256 colours, each its own.
std::vector<std::array<std::uint8_t, 3>> AllColours() {
    std::vector<std::array<std::uint8_t, 3>> Palette(256);
    for (std::size_t I = 0; I < Palette.size(); ++I) {
        Palette[I] = {static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(255 - I), 7};
    }
    return Palette;
}

// Rectangles of the program's frames, as a terminal is sent them: anywhere, of any size from
// one pixel to the whole width, every pixel widened by a scale of 1 to 4 and every row stored
// once for that many, from any phase, at every depth, one row coder for them all.
TEST(PalettePngWriterRows, RandomRectanglesOfTheProgramsFramesReadBackFromTheRowCoder) {
    const std::vector<graph::Framebuffer> Frames =
        testsupport::PicturesAfter("6371226141277242712417141357325324622148");
    ASSERT_GT(Frames.size(), 2U);
    std::mt19937 Random(25);
    palettepng::Writer Writer(palettepng::Coder::Rows);
    const std::vector<std::array<std::uint8_t, 3>> Palette = AllColours();
    for (int Case = 0; Case < 120; ++Case) {
        const graph::Framebuffer &Frame = Frames[Random() % Frames.size()];
        const int Depth = 1 << (Random() % 4);
        const int Scale = 1 + static_cast<int>(Random() % 4);
        const int Phase = static_cast<int>(Random() % static_cast<unsigned>(Scale));
        const auto [Left, Top, Columns, Rows] = RandomRectangle(Case, Random);
        const int Width = Columns * Scale;
        const int Height = std::max(
            1, Rows * Scale - Phase - static_cast<int>(Random() % static_cast<unsigned>(Scale)));
        SCOPED_TRACE(testing::Message()
                     << Columns << "x" << Rows << " from (" << Left << "," << Top << ") at scale "
                     << Scale << " from " << Phase << ", " << Depth << " bits");
        // Each picture row once, each pixel Scale times across, in the colours the depth holds.
        std::vector<std::uint8_t> Stored;
        for (int Y = 0; Y < Rows; ++Y) {
            for (int X = 0; X < Width; ++X) {
                const std::uint8_t Index = Frame[static_cast<std::size_t>(Top + Y) * graph::Width +
                                                 static_cast<std::size_t>(Left + X / Scale)];
                Stored.push_back(static_cast<std::uint8_t>(Index % (1 << std::min(Depth, 4))));
            }
        }
        std::vector<std::uint8_t> Expected;
        for (int Y = 0; Y < Height; ++Y) {
            const auto Row = static_cast<std::ptrdiff_t>((Y + Phase) / Scale) * Width;
            Expected.insert(Expected.end(), Stored.begin() + Row, Stored.begin() + Row + Width);
        }
        const palettepng::Picture Picture{
            Stored.data(),
            Width,
            Height,
            Width,
            reinterpret_cast<const std::uint8_t(*)[3]>(Palette.data()),
            1 << Depth,
            Depth,
            Scale,
            Phase};
        std::vector<std::uint8_t> Png;
        std::string Why;
        ASSERT_TRUE(Writer.Write(Picture, Png, Why)) << Why;
        const std::optional<PalettePng> Read = DecodePalettePng(Png, Why);
        ASSERT_TRUE(Read) << Why;
        EXPECT_EQ(Read->Width, Width);
        EXPECT_EQ(Read->Height, Height);
        EXPECT_TRUE(Read->Pixels == Expected) << "the indices differ";
    }
}

// Rectangles of the program's frames given as the frames' own pixels, each stored pixel
// widened by the writer to a scale of 1 to 8 across and down, from any phase of each, and
// numbered through a map (the bits above an index left out) or written as it is: at every depth
// they read back from the row coder, from zlib, and from zlib with rows the same as the one
// above filtered Up.
TEST(PalettePngWriterRows, StoredPixelsWidenedAndNumberedByTheWriterReadBack) {
    const std::vector<graph::Framebuffer> Frames =
        testsupport::PicturesAfter("6371226141277242712417141357325324622148");
    ASSERT_GT(Frames.size(), 2U);
    std::mt19937 Random(26);
    palettepng::Writer RowCoder(palettepng::Coder::Rows);
    palettepng::Writer Zlib;
    palettepng::Writer UpRepeats(3, Z_DEFAULT_STRATEGY, true, 5);
    const std::vector<std::array<std::uint8_t, 3>> Palette = AllColours();
    for (int Case = 0; Case < 240; ++Case) {
        const graph::Framebuffer &Frame = Frames[Random() % Frames.size()];
        const int Depth = 1 << (Random() % 4);
        const int Scale = 1 + static_cast<int>(Random() % 8);
        const int ColumnPhase = static_cast<int>(Random() % static_cast<unsigned>(Scale));
        const int RowPhase = static_cast<int>(Random() % static_cast<unsigned>(Scale));
        const bool Mapped = Random() % 2 == 0;
        // Black numbered 0, as the terminal numbers it, or not.
        std::uint8_t Map[16] = {};
        for (int I = Case % 3 == 0 ? 0 : 1; I < 16; ++I) {
            Map[I] = static_cast<std::uint8_t>(Random() % (1U << std::min(Depth, 4)));
        }
        // Mapped, an index with bits above it; else a number the depth holds.
        std::vector<std::uint8_t> Pixels(Frame.begin(), Frame.end());
        for (std::size_t I = 0; I < Pixels.size(); ++I) {
            Pixels[I] = static_cast<std::uint8_t>(Mapped ? Pixels[I] | (I % 7 == 0 ? 0x30 : 0)
                                                         : Pixels[I] % (1 << std::min(Depth, 4)));
        }
        const auto [Left, Top, Columns, Rows] = RandomRectangle(Case, Random);
        const int Width =
            std::max(1, Columns * Scale - ColumnPhase -
                            static_cast<int>(Random() % static_cast<unsigned>(Scale)));
        const int Height = std::max(
            1, Rows * Scale - RowPhase - static_cast<int>(Random() % static_cast<unsigned>(Scale)));
        SCOPED_TRACE(testing::Message()
                     << Width << "x" << Height << " from (" << Left << "," << Top << ") at scale "
                     << Scale << " from " << ColumnPhase << "," << RowPhase << ", " << Depth
                     << " bits" << (Mapped ? ", mapped" : ""));
        const std::uint8_t *Corner =
            Pixels.data() + static_cast<std::ptrdiff_t>(Top) * graph::Width + Left;
        std::vector<std::uint8_t> Expected;
        for (int Y = 0; Y < Height; ++Y) {
            for (int X = 0; X < Width; ++X) {
                const std::uint8_t Stored =
                    Corner[static_cast<std::ptrdiff_t>((Y + RowPhase) / Scale) * graph::Width +
                           (X + ColumnPhase) / Scale];
                Expected.push_back(Mapped ? Map[Stored & 15] : Stored);
            }
        }
        palettepng::Picture Picture{Corner,
                                    Width,
                                    Height,
                                    graph::Width,
                                    reinterpret_cast<const std::uint8_t(*)[3]>(Palette.data()),
                                    1 << Depth,
                                    Depth,
                                    Scale,
                                    RowPhase};
        Picture.ColumnScale = Scale;
        Picture.ColumnPhase = ColumnPhase;
        Picture.Map = Mapped ? Map : nullptr;
        for (palettepng::Writer *Writer : {&RowCoder, &Zlib, &UpRepeats}) {
            SCOPED_TRACE(Writer == &RowCoder ? "the row coder" : Writer == &Zlib ? "zlib" : "Up");
            std::vector<std::uint8_t> Png;
            std::string Why;
            ASSERT_TRUE(Writer->Write(Picture, Png, Why)) << Why;
            const std::optional<PalettePng> Read = DecodePalettePng(Png, Why);
            ASSERT_TRUE(Read) << Why;
            EXPECT_EQ(Read->Width, Width);
            EXPECT_EQ(Read->Height, Height);
            EXPECT_TRUE(Read->Pixels == Expected) << "the indices differ";
        }
    }
}

struct RefusedCase {
    const char *Name;
    int Width;
    int Height;
    int Depth;
    int Colours;
    int Stride;
    int ColumnScale = 1;
    int ColumnPhase = 0;
};

void PrintTo(const RefusedCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

const RefusedCase RefusedCases[] = {
    {"3 bits a pixel", 8, 8, 3, 8, 8},
    {"16 bits a pixel", 8, 8, 16, 16, 8},
    {"no colours", 8, 8, 4, 0, 8},
    {"17 colours in 4 bits", 8, 8, 4, 17, 8},
    {"3 colours in 1 bit", 8, 8, 1, 3, 8},
    {"no columns", 0, 8, 4, 16, 8},
    {"no rows", 8, 0, 4, 16, 8},
    {"rows closer than their width", 8, 8, 4, 16, 7},
    {"rows closer than the pixels stored for them", 9, 8, 4, 16, 2, 4, 0},
    {"a column phase past its scale", 8, 8, 4, 16, 8, 2, 2},
    {"pixels stored for no columns", 8, 8, 4, 16, 8, 0, 0},
    {"more pixels than one data chunk holds", 65536, 65536, 8, 16, 65536},
};

class PalettePngRefusal : public testing::TestWithParam<RefusedCase> {};

// A picture no PNG holds is refused with a reason, before a pixel is read, and the writer
// still writes the next picture.
TEST_P(PalettePngRefusal, IsALineThatSaysWhy) {
    const RefusedCase &Case = GetParam();
    const std::uint8_t Palette[17][3] = {};
    palettepng::Picture Picture{nullptr, Case.Width,   Case.Height, Case.Stride,
                                Palette, Case.Colours, Case.Depth};
    Picture.ColumnScale = Case.ColumnScale;
    Picture.ColumnPhase = Case.ColumnPhase;
    palettepng::Writer Writer;
    std::vector<std::uint8_t> Png;
    std::string Why;
    EXPECT_FALSE(Writer.Write(Picture, Png, Why));
    EXPECT_FALSE(Why.empty());
    EXPECT_EQ(Why.find('\n'), std::string::npos) << Why;

    const Source S = SourceOf({"after the refusal", 5, 3, 4, 16, Content::Noise});
    ASSERT_TRUE(Writer.Write(S.Picture, Png, Why)) << Why;
    EXPECT_TRUE(DecodePalettePng(Png, Why)) << Why;
}

INSTANTIATE_TEST_SUITE_P(Pictures, PalettePngRefusal, testing::ValuesIn(RefusedCases),
                         testsupport::CaseName());

// The decoder the tests rely on does check what the writer computes: a PNG with one chunk's
// CRC, or the pixels' checksum, put wrong is refused.
struct DamageCase {
    const char *Name;
    const char *Chunk;
    bool Checksum; // the pixels' Adler-32 at the end of the IDAT data, its CRC made right
};

void PrintTo(const DamageCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

const DamageCase DamageCases[] = {
    {"IHDR's CRC", "IHDR", false},          {"PLTE's CRC", "PLTE", false},
    {"IDAT's CRC", "IDAT", false},          {"IEND's CRC", "IEND", false},
    {"the pixels' checksum", "IDAT", true},
};

class DamagedPalettePng : public testing::TestWithParam<DamageCase> {};

std::uint32_t Uint32At(const std::vector<std::uint8_t> &Bytes, std::size_t At) {
    return static_cast<std::uint32_t>(Bytes[At]) << 24 |
           static_cast<std::uint32_t>(Bytes[At + 1]) << 16 |
           static_cast<std::uint32_t>(Bytes[At + 2]) << 8 | Bytes[At + 3];
}

TEST_P(DamagedPalettePng, IsRefusedByTheDecoder) {
    const Source S = SourceOf({"to damage", 101, 57, 4, 16, Content::Noise});
    palettepng::Writer Writer;
    std::vector<std::uint8_t> Png;
    std::string Why;
    ASSERT_TRUE(Writer.Write(S.Picture, Png, Why)) << Why;
    ASSERT_TRUE(DecodePalettePng(Png, Why)) << Why;

    bool Found = false;
    for (std::size_t At = 8; At + 12 <= Png.size();) {
        const std::uint32_t Length = Uint32At(Png, At);
        const std::size_t CrcAt = At + 8 + Length;
        if (std::string(Png.begin() + At + 4, Png.begin() + At + 8) == GetParam().Chunk) {
            Found = true;
            if (GetParam().Checksum) {
                Png[CrcAt - 1] ^= 0x01;
                const uLong Crc = crc32(0L, Png.data() + At + 4, static_cast<uInt>(Length + 4));
                for (int I = 0; I < 4; ++I) {
                    Png[CrcAt + I] = static_cast<std::uint8_t>(Crc >> (24 - 8 * I));
                }
            } else {
                Png[CrcAt + 3] ^= 0x01;
            }
        }
        At = CrcAt + 4;
    }
    ASSERT_TRUE(Found) << "no " << GetParam().Chunk << " chunk";
    EXPECT_FALSE(DecodePalettePng(Png, Why));
}

INSTANTIATE_TEST_SUITE_P(Chunks, DamagedPalettePng, testing::ValuesIn(DamageCases),
                         testsupport::CaseName());

} // namespace
