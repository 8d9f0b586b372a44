// The encoders give streams that decode back to the same pixels: sixel through libsixel's own
// decoder, kitty through base64 and libpng.
#include "platform/drivers/terminal/kitty.h"
#include "platform/drivers/terminal/pixels.h"
#include "platform/drivers/terminal/sixel_encoder.h"
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"
#include "tests/terminal/kitty_stream.h"

#include <png.h>
#include <sixel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using terminaltest::Chunk;
using terminaltest::Chunks;
using terminaltest::FromBase64;

const std::uint8_t Palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Every colour, lines and single pixels, on a size that is no multiple of a sixel band.
std::vector<std::uint8_t> KnownFrame(int Width, int Height) {
    std::vector<std::uint8_t> Frame(static_cast<std::size_t>(Width) * Height, 0);
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; ++X) {
            if (X == Y || X == Width - 1 - Y % Width || Y == Height / 2) {
                Frame[static_cast<std::size_t>(Y) * Width + X] =
                    static_cast<std::uint8_t>((X + Y) % 16);
            }
        }
    }
    Frame[0] = 15;
    Frame.back() = 9;
    return Frame;
}

// A picture as the encoders are given it: its colours numbered from 0, with those colours.
struct Numbered {
    std::vector<std::uint8_t> Numbers;
    terminal::Colours Colours;
};

Numbered NumberedFrame(const std::vector<std::uint8_t> &Frame) {
    std::uint16_t Shown = 0;
    for (std::uint8_t Index : Frame) {
        Shown = static_cast<std::uint16_t>(Shown | (1u << Index));
    }
    Numbered Out{{}, terminal::NumberColours(Shown, Palette)};
    for (std::uint8_t Index : Frame) {
        Out.Numbers.push_back(Out.Colours.Map[Index]);
    }
    return Out;
}

std::string EncodeSixel(terminal::SixelEncoder &Encoder, const std::vector<std::uint8_t> &Frame,
                        int Width, int Height) {
    const Numbered N = NumberedFrame(Frame);
    return Encoder.Encode(N.Numbers.data(), Width, Height, N.Colours.Rgb, N.Colours.Count);
}

// How many channels of the frame's pixels a sixel stream decodes to wrongly (libsixel's own
// decoder reads it); -1 when it does not decode to a picture of the frame's size.
int WronglyDecoded(std::string Stream, const std::vector<std::uint8_t> &Frame, int Width,
                   int Height) {
    unsigned char *Pixels = nullptr;
    unsigned char *DecodedPalette = nullptr;
    int DecodedWidth = 0, DecodedHeight = 0, Colours = 0;
    if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char *>(Stream.data()),
                                      static_cast<int>(Stream.size()), &Pixels, &DecodedWidth,
                                      &DecodedHeight, &DecodedPalette, &Colours, nullptr))) {
        return -1;
    }
    int Wrong = DecodedWidth == Width && DecodedHeight == Height ? 0 : -1;
    for (int I = 0; Wrong >= 0 && I < Width * Height; ++I) {
        for (int C = 0; C < 3; ++C) {
            Wrong += DecodedPalette[Pixels[I] * 3 + C] !=
                     terminal::ByteFromPercent(terminal::PercentFor(Palette[Frame[I]][C]));
        }
    }
    std::free(Pixels);
    std::free(DecodedPalette);
    return Wrong;
}

int CollectSixel(char *Data, int Size, void *Out) {
    static_cast<std::string *>(Out)->append(Data, static_cast<std::size_t>(Size));
    return Size;
}

// The same picture coded by libsixel with only its colours' registers, each run one repeat.
std::string LibsixelStream(const std::vector<std::uint8_t> &Frame, int Width, int Height) {
    Numbered N = NumberedFrame(Frame);
    std::vector<unsigned char> Values;
    for (int I = 0; I < N.Colours.Count; ++I) {
        for (int C = 0; C < 3; ++C) {
            // The smallest value libsixel writes as the percentage the encoder writes.
            const int Percent = terminal::PercentFor(N.Colours.Rgb[I][C]);
            int V = 0;
            while ((V * 100 + 127) / 255 != Percent) {
                ++V;
            }
            Values.push_back(static_cast<unsigned char>(V));
        }
    }
    sixel_dither_t *Dither = nullptr;
    sixel_output_t *Output = nullptr;
    std::string Out = "\x1bP0;1";
    if (SIXEL_FAILED(sixel_dither_new(&Dither, N.Colours.Count, nullptr)) ||
        SIXEL_FAILED(sixel_output_new(&Output, CollectSixel, &Out, nullptr))) {
        return {};
    }
    sixel_dither_set_pixelformat(Dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(Dither, SIXEL_DIFFUSE_NONE);
    sixel_dither_set_palette(Dither, Values.data());
    sixel_output_set_skip_dcs_envelope(Output, 1);
    sixel_output_set_palette_type(Output, SIXEL_PALETTETYPE_RGB);
    sixel_output_set_encode_policy(Output, SIXEL_ENCODEPOLICY_SIZE);
    sixel_output_set_gri_arg_limit(Output, 0);
    const bool Ok =
        SIXEL_SUCCEEDED(sixel_encode(N.Numbers.data(), Width, Height, 0, Dither, Output));
    sixel_output_unref(Output);
    sixel_dither_unref(Dither);
    return Ok ? Out + "\x1b\\" : std::string();
}

struct SixelCase {
    const char *Name;
    int Width, Height;
    std::vector<std::uint8_t> Frame;
};

void PrintTo(const SixelCase &C, std::ostream *Os) {
    *Os << C.Name;
}

// A frame of lines that cross in every colour, as KnownFrame, shifted into other colours.
std::vector<std::uint8_t> Shifted(std::vector<std::uint8_t> Frame, int By) {
    for (std::uint8_t &Index : Frame) {
        Index = static_cast<std::uint8_t>(1 + (Index + By) % 15);
    }
    return Frame;
}

std::vector<std::uint8_t> Noise(int Width, int Height, int Colours) {
    std::vector<std::uint8_t> Frame(static_cast<std::size_t>(Width) * Height);
    for (std::size_t I = 0; I < Frame.size(); ++I) {
        Frame[I] = static_cast<std::uint8_t>(((I * 2654435761u) >> 24) % Colours);
    }
    return Frame;
}

// The start picture's square, as a sixel piece of the screen at scale 2 shows it.
std::vector<std::uint8_t> Square(int Width, int Height) {
    std::vector<std::uint8_t> Frame(static_cast<std::size_t>(Width) * Height, 0);
    for (int I = 40; I < 240; ++I) {
        for (int T = 0; T < 2; ++T) {
            Frame[static_cast<std::size_t>(I) * Width + 40 + T] = 13;
            Frame[static_cast<std::size_t>(I) * Width + 238 + T] = 10;
            Frame[static_cast<std::size_t>(40 + T) * Width + I] = 7;
            Frame[static_cast<std::size_t>(238 + T) * Width + I] = 7;
        }
    }
    return Frame;
}

// A rectangle of one colour on black: eight columns of a band all of that colour, eight of it
// and black, and a last band of one row.
std::vector<std::uint8_t> FilledRectangle(int Width, int Height) {
    std::vector<std::uint8_t> Frame(static_cast<std::size_t>(Width) * Height, 0);
    for (int Y = 2; Y < Height - 2; ++Y) {
        for (int X = 3; X < Width - 5; ++X) {
            Frame[static_cast<std::size_t>(Y) * Width + X] = 9;
        }
    }
    return Frame;
}

const SixelCase SixelCases[] = {
    {"LinesInEveryColour", 37, 23, KnownFrame(37, 23)},
    {"LinesOnAWholeScreen", 640, 480, KnownFrame(640, 480)},
    {"OneColumn", 1, 6, KnownFrame(1, 6)},
    {"NoBlackAtAll", 97, 31, Shifted(KnownFrame(97, 31), 5)},
    {"NoiseOfThreeColours", 50, 20, Noise(50, 20, 3)},
    {"NoiseOfEveryColour", 64, 13, Noise(64, 13, 16)},
    {"TheStartSquareWide", 1282, 300, Square(1282, 300)},
    {"AFilledRectangleOnBlack", 45, 19, FilledRectangle(45, 19)},
};

class SixelPictures : public testing::TestWithParam<SixelCase> {};

// Every pixel comes back as its colour, in no more bytes than libsixel codes the same picture
// in with the same registers: the layout is libsixel's.
TEST_P(SixelPictures, DecodeToTheSamePixelsInNoMoreBytesThanLibsixel) {
    const SixelCase &C = GetParam();
    terminal::SixelEncoder Encoder;
    const std::string Stream = EncodeSixel(Encoder, C.Frame, C.Width, C.Height);
    // Pixels no sixel paints stay as they were, so a band's unused rows cover nothing.
    ASSERT_EQ(Stream.rfind(
                  "\x1bP0;1q\"1;1;" + std::to_string(C.Width) + ";" + std::to_string(C.Height), 0),
              0u)
        << Stream.substr(0, 20);
    ASSERT_EQ(Stream.substr(Stream.size() - 2), "\x1b\\");
    EXPECT_EQ(WronglyDecoded(Stream, C.Frame, C.Width, C.Height), 0);
    const std::string Reference = LibsixelStream(C.Frame, C.Width, C.Height);
    ASSERT_FALSE(Reference.empty());
    EXPECT_LE(Stream.size(), Reference.size());
}

INSTANTIATE_TEST_SUITE_P(SixelEncoder, SixelPictures, testing::ValuesIn(SixelCases),
                         testsupport::CaseName());

// Registers are percentages: 170 cannot come back as itself; the nearest that can is chosen.
TEST(SixelEncoder, RegistersAreThePercentagesThatComeBackNearest) {
    for (int Value = 0; Value < 256; ++Value) {
        const int Chosen = terminal::ByteFromPercent(terminal::PercentFor(Value));
        for (int Percent = 0; Percent <= 100; ++Percent) {
            EXPECT_LE(std::abs(Chosen - Value),
                      std::abs(terminal::ByteFromPercent(Percent) - Value))
                << Value;
        }
    }
    EXPECT_EQ(terminal::PercentFor(0), 0);
    EXPECT_EQ(terminal::PercentFor(255), 100);
    EXPECT_EQ(terminal::PercentFor(170), 67);
    EXPECT_EQ(terminal::PercentFor(85), 33);

    terminal::SixelEncoder Encoder;
    const std::string Stream = EncodeSixel(Encoder, std::vector<std::uint8_t>(6, 6), 1, 6);
    EXPECT_NE(Stream.find(";2;67;33;0"), std::string::npos) << Stream;
}

// A picture defines a register for each colour it uses and for no other, and a run of one sixel
// is one repeat however long: neither costs bytes for nothing. The pixels still decode back.
TEST(SixelEncoder, DefinesOnlyTheRegistersItUsesAndRepeatsAWholeRunAtOnce) {
    terminal::SixelEncoder Encoder;
    const struct {
        const char *Name;
        std::vector<std::uint8_t> Colours; // one row band each, 1000 pixels wide
    } Cases[] = {
        {"black only", {0}},
        {"one colour, not black", {12}},
        {"three colours, one of them white", {0, 7, 15}},
        {"every colour", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    constexpr int Width = 1000;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Height = 6 * static_cast<int>(C.Colours.size());
        std::vector<std::uint8_t> Frame(static_cast<std::size_t>(Width) * Height);
        for (int Y = 0; Y < Height; ++Y) {
            std::fill_n(Frame.begin() + static_cast<std::ptrdiff_t>(Y) * Width, Width,
                        C.Colours[static_cast<std::size_t>(Y / 6)]);
        }
        std::string Stream = EncodeSixel(Encoder, Frame, Width, Height);
        std::size_t Defined = 0;
        for (std::size_t At = Stream.find(";2;"); At != std::string::npos;
             At = Stream.find(";2;", At + 1)) {
            ++Defined;
        }
        EXPECT_EQ(Defined, C.Colours.size());
        EXPECT_EQ(Stream.find("!255"), std::string::npos);
        EXPECT_NE(Stream.find("!1000~"), std::string::npos);

        EXPECT_EQ(WronglyDecoded(Stream, Frame, Width, Height), 0);
    }
}

struct ScaledCase {
    const char *Name;
    int Width, Height; // of the picture drawn
    terminal::SixelEncoder::Scaling Scaled;
};

void PrintTo(const ScaledCase &C, std::ostream *Os) {
    *Os << C.Name;
}

const ScaledCase ScaledCases[] = {
    {"AtItsOwnSize", 37, 23, {1, 0, 0}},
    {"TwiceEachWay", 97, 31, {2, 0, 0}},
    {"TwiceTheFirstColumnOnce", 65, 30, {2, 1, 0}},
    {"TwiceTheFirstRowOnce", 66, 30, {2, 0, 1}},
    {"ThriceFromWithinAPixel", 130, 19, {3, 2, 1}},
    {"EightTimesAcrossBands", 15, 50, {8, 5, 7}},
    {"FourTimesOnAWideStrip", 1282, 12, {4, 3, 2}},
};

class SixelScaled : public testing::TestWithParam<ScaledCase> {};

// Numbers that each stand for several of the picture's pixels, as a picture scaled up is given
// in its own, code the stream of the picture built out at its size, byte for byte, and it
// decodes back to that picture.
TEST_P(SixelScaled, CodesTheStreamOfThePictureBuiltOut) {
    const ScaledCase &C = GetParam();
    const terminal::SixelEncoder::Scaling &S = C.Scaled;
    const int Columns = (C.Width - 1 + S.SkipColumns) / S.Scale + 1;
    const int Rows = (C.Height - 1 + S.SkipRows) / S.Scale + 1;
    const std::vector<std::uint8_t> Own = KnownFrame(Columns, Rows);
    std::vector<std::uint8_t> BuiltOut;
    for (int Y = 0; Y < C.Height; ++Y) {
        for (int X = 0; X < C.Width; ++X) {
            BuiltOut.push_back(Own[static_cast<std::size_t>((Y + S.SkipRows) / S.Scale) * Columns +
                                   static_cast<std::size_t>((X + S.SkipColumns) / S.Scale)]);
        }
    }
    const Numbered N = NumberedFrame(Own);
    terminal::SixelEncoder Encoder;
    std::string Stream;
    Encoder.EncodeInto(Stream, N.Numbers.data(), C.Width, C.Height, S, N.Colours.Rgb,
                       N.Colours.Count);
    EXPECT_EQ(Stream, EncodeSixel(Encoder, BuiltOut, C.Width, C.Height));
    EXPECT_EQ(WronglyDecoded(Stream, BuiltOut, C.Width, C.Height), 0);
}

INSTANTIATE_TEST_SUITE_P(SixelEncoder, SixelScaled, testing::ValuesIn(ScaledCases),
                         testsupport::CaseName());

// A scaling whose first column or row stands for no pixel of the picture, or that has no
// scale, draws nothing rather than reading numbers it was not given.
TEST(SixelEncoder, AScalingThatStandsForNoPixelDrawsNothing) {
    const std::vector<std::uint8_t> Numbers(64, 1);
    const std::uint8_t Rgb[2][3] = {{0, 0, 0}, {255, 255, 255}};
    terminal::SixelEncoder Encoder;
    using Scaling = terminal::SixelEncoder::Scaling;
    for (const Scaling Scaled : {Scaling{0, 0, 0}, Scaling{2, 2, 0}, Scaling{2, 0, 2},
                                 Scaling{2, -1, 0}, Scaling{2, 0, -1}}) {
        std::string Stream = "kept";
        Encoder.EncodeInto(Stream, Numbers.data(), 8, 8, Scaled, Rgb, 2);
        EXPECT_EQ(Stream, "kept") << Scaled.Scale << " " << Scaled.SkipColumns << " "
                                  << Scaled.SkipRows;
    }
}

// A PNG read back as red, green and blue; empty when libpng does not take it, or it is not
// Width x Height.
std::vector<std::uint8_t> PngRgb(const std::string &Png, int Width, int Height) {
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Png.data(), Png.size())) {
        return {};
    }
    Image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> Rgb(PNG_IMAGE_SIZE(Image));
    if (static_cast<int>(Image.width) != Width || static_cast<int>(Image.height) != Height ||
        !png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr)) {
        png_image_free(&Image);
        return {};
    }
    return Rgb;
}

// A picture of every colour, of a few and of one: the colours as a palette PNG of as few bits as
// they need, in chunks kitty takes, with the keys repeated where a frame edit needs them.
TEST(KittyEncoder, APictureDecodesToTheSamePixelsInTheBitsItsColoursNeed) {
    const struct {
        const char *Name;
        int Width, Height;
        std::vector<std::uint8_t> Colours; // empty: every colour
        int Depth;
    } Cases[] = {
        {"every colour, noise", 37, 23, {}, 4},
        {"every colour, many chunks", 1280, 960, {}, 4},
        {"one pixel", 1, 1, {9}, 1},
        {"two colours", 300, 200, {0, 14}, 1},
        {"four colours", 301, 199, {0, 7, 10, 13}, 2},
        {"five colours", 64, 64, {0, 1, 2, 3, 4}, 4},
    };
    terminal::KittyEncoder Encoder;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::uint8_t> Frame = KnownFrame(C.Width, C.Height);
        // Noise, so that the payload needs many chunks.
        for (std::size_t I = 0; I < Frame.size(); I += 7) {
            Frame[I] = static_cast<std::uint8_t>(((I * 2654435761u) >> 28) & 15);
        }
        if (!C.Colours.empty()) {
            for (std::uint8_t &Index : Frame) {
                Index = C.Colours[Index % C.Colours.size()];
            }
        }
        const Numbered N = NumberedFrame(Frame);
        const std::string Stream =
            Encoder.Command("a=f,r=1,i=1,x=4,y=5", "a=f,r=1", N.Numbers.data(), C.Width, C.Height,
                            N.Colours.Rgb, N.Colours.Count);
        const std::vector<Chunk> Parts = Chunks(Stream);
        ASSERT_FALSE(Parts.empty());
        EXPECT_EQ(Parts[0].Keys.rfind("a=f,r=1,i=1,x=4,y=5,f=100,", 0), 0u) << Parts[0].Keys;
        std::string Payload;
        for (std::size_t I = 0; I < Parts.size(); ++I) {
            const bool Last = I + 1 == Parts.size();
            EXPECT_NE(Parts[I].Keys.find(Last ? "m=0" : "m=1"), std::string::npos);
            if (I > 0) {
                EXPECT_EQ(Parts[I].Keys.rfind("a=f,r=1,", 0), 0u) << Parts[I].Keys;
            }
            EXPECT_LE(Parts[I].Payload.size(), 4096u);
            Payload += Parts[I].Payload;
        }
        const std::string Png = FromBase64(Payload);
        // The bit depth is the IHDR's ninth byte of data, after the signature and the chunk's
        // length and type.
        ASSERT_GT(Png.size(), 25u);
        EXPECT_EQ(Png[24], C.Depth);
        const std::vector<std::uint8_t> Rgb = PngRgb(Png, C.Width, C.Height);
        ASSERT_EQ(Rgb.size(), Frame.size() * 3);
        int Wrong = 0;
        for (std::size_t I = 0; I < Frame.size(); ++I) {
            for (int K = 0; K < 3; ++K) {
                Wrong += Rgb[I * 3 + K] != Palette[Frame[I]][K];
            }
        }
        EXPECT_EQ(Wrong, 0);
    }
}

// Every change the program makes for both sets of keys (turns about each axis, and turns mixed
// with zooms), sent as the driver sends it at scales 1 to 4 from the picture's own pixels,
// reaching up a row or more and left a pixel or more from key to key so that every phase of the
// rows and columns a scale repeats comes up: each decodes to the very pixels of the screen.
TEST(KittyEncoder, EveryChangeOfTheProgramDecodesToTheScreenAtEveryScaleAndPhase) {
    const struct {
        int Cols, Rows, Scale;
    } Terminals[] = {{120, 40, 1}, {200, 70, 2}, {240, 90, 3}, {330, 122, 4}};
    for (const char *Keys :
         {"1357246813572468135724681357246813572468", "6371226141277242712417141357325324622148"}) {
        const std::vector<graph::Framebuffer> Frames = testsupport::PicturesAfter(Keys);
        ASSERT_GT(Frames.size(), 2u);
        for (const auto &T : Terminals) {
            const terminal::PixelArea Area =
                terminal::AreaFromPixels(T.Cols, T.Rows, T.Cols * 8, T.Rows * 16);
            const terminal::Placement Placement =
                terminal::PlacePicture(graph::Width, graph::Height, Area);
            ASSERT_EQ(Placement.Scale, T.Scale);
            terminal::KittyEncoder Encoder;
            for (std::size_t K = 1; K < Frames.size(); ++K) {
                const graph::Rectangle Changed = graph::Changed(Frames[K], Frames[K - 1]);
                if (Changed.Empty()) {
                    continue;
                }
                terminal::Rect Part = terminal::OnScreen(Changed, Placement);
                const int Up = std::min(static_cast<int>(K) % T.Scale, Part.Y - Placement.Top);
                Part.Y -= Up;
                Part.Height += Up;
                const int Back =
                    std::min(static_cast<int>(K / 2) % T.Scale, Part.X - Placement.Left);
                Part.X -= Back;
                Part.Width += Back;
                SCOPED_TRACE(testing::Message() << Keys << " at scale " << T.Scale << ", key " << K
                                                << ": " << Part.Width << "x" << Part.Height
                                                << " at (" << Part.X << "," << Part.Y << ")");
                const terminal::Colours Colours =
                    terminal::NumberColours(terminal::ColoursShown(Frames[K].data(), graph::Width,
                                                                   graph::Height, Placement, Part),
                                            Palette);
                // The picture's own pixels under the rectangle, from the one its corner is on.
                const int Right = Part.X - Placement.Left;
                const int Down = Part.Y - Placement.Top;
                const terminal::KittyEncoder::Source Source{
                    Frames[K].data() + static_cast<std::ptrdiff_t>(Down / T.Scale) * graph::Width +
                        Right / T.Scale,
                    Part.Width,
                    Part.Height,
                    graph::Width,
                    T.Scale,
                    Right % T.Scale,
                    Down % T.Scale,
                    Colours.Map};
                std::string Stream;
                ASSERT_TRUE(Encoder.CommandInto(Stream, "a=f,r=1,i=1", "a=f,r=1", Source, false,
                                                Colours.Rgb, Colours.Count));
                std::string Payload;
                for (const Chunk &Piece : Chunks(Stream)) {
                    Payload += Piece.Payload;
                }
                const std::string Png = FromBase64(Payload);
                std::string Why;
                const std::optional<testsupport::PalettePng> Read =
                    testsupport::DecodePalettePng({Png.begin(), Png.end()}, Why);
                ASSERT_TRUE(Read) << Why;
                EXPECT_TRUE(Read->Pixels == terminal::ScreenPixels(Frames[K].data(), graph::Width,
                                                                   graph::Height, Placement, Part,
                                                                   Colours.Map))
                    << "the pixels differ";
            }
        }
    }
}

TEST(Base64, PadsTheLastGroup) {
    const std::uint8_t Bytes[] = {'M', 'a', 'n'};
    EXPECT_EQ(terminal::Base64(Bytes, 3), "TWFu");
    EXPECT_EQ(terminal::Base64(Bytes, 2), "TWE=");
    EXPECT_EQ(terminal::Base64(Bytes, 1), "TQ==");
    EXPECT_EQ(terminal::Base64(Bytes, 0), "");
}

} // namespace
