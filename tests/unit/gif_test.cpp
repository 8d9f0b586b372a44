// The GIF encoder on its own: screens, colour tables and frames it writes, decoded by giflib to
// the pixels it was given, and coded to the very bytes of the plainest greedy LZW.
#include "platform/gif.h"
#include "tests/support/gif_decode.h"
#include "tests/support/gif_lzw.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using testsupport::DecodedGif;
using testsupport::DecodedImage;
using testsupport::DecodeGif;

using PixelAt = std::function<std::uint8_t(int X, int Y)>;

// Pixels with no pattern that LZW finds, the same for the same place: they fill the table of
// codes after a few thousand pixels, so that the coder has to start it again.
std::uint8_t Noise(int X, int Y) {
    std::uint32_t H =
        static_cast<std::uint32_t>(X) * 73856093U ^ static_cast<std::uint32_t>(Y) * 19349663U;
    H ^= H >> 13;
    H *= 0x5BD1E995U;
    H ^= H >> 15;
    return static_cast<std::uint8_t>(H);
}

struct Screen {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
};

Screen MakeScreen(int Width, int Height, const PixelAt &Pixel) {
    Screen S{Width, Height, std::vector<std::uint8_t>(static_cast<std::size_t>(Width) * Height)};
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; ++X) {
            S.Pixels[static_cast<std::size_t>(Y) * Width + X] = Pixel(X, Y);
        }
    }
    return S;
}

// A colour of its own for each index, so that a table read in the wrong order shows.
std::vector<gif::Colour> Colours(int Count) {
    std::vector<gif::Colour> Result(static_cast<std::size_t>(Count));
    for (int I = 0; I < Count; ++I) {
        Result[I] = {static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(255 - I),
                     static_cast<std::uint8_t>(I * 37)};
    }
    return Result;
}

// Codes Box of the screen as a frame of Coder.
void PutFrame(gif::Bytes &Out, gif::Encoder &Coder, const Screen &S, const gif::Rectangle &Box) {
    Coder.PutImage(Out, Box, &S.Pixels[static_cast<std::size_t>(Box.Top) * S.Width + Box.Left],
                   static_cast<std::size_t>(S.Width));
}

// Empty when the image is Box of the screen, in a colour table of TableSize colours; otherwise
// where it first differs.
std::string Differs(const DecodedImage &Image, const Screen &S, const gif::Rectangle &Box,
                    int TableSize) {
    if (Image.Left != Box.Left || Image.Top != Box.Top || Image.Width != Box.Width ||
        Image.Height != Box.Height) {
        return "the image is " + std::to_string(Image.Width) + "x" + std::to_string(Image.Height) +
               " at " + std::to_string(Image.Left) + "," + std::to_string(Image.Top);
    }
    for (int Y = 0; Y < Box.Height; ++Y) {
        for (int X = 0; X < Box.Width; ++X) {
            const int Given =
                S.Pixels[static_cast<std::size_t>(Box.Top + Y) * S.Width + Box.Left + X] &
                (TableSize - 1);
            const int Got = Image.Pixels[static_cast<std::size_t>(Y) * Box.Width + X];
            if (Got != Given) {
                return "pixel " + std::to_string(X) + "," + std::to_string(Y) +
                       " of the image is " + std::to_string(Got) + ", not " + std::to_string(Given);
            }
        }
    }
    return "";
}

// The image descriptor before an image's pixels: its separator, place, size and flags.
constexpr std::ptrdiff_t DescriptorSize = 10;

gif::Bytes PlainLzwOf(const Screen &S, const gif::Rectangle &Box, int Count) {
    int Depth = 1;
    while ((1 << Depth) < gif::TableSize(Count)) {
        ++Depth;
    }
    return testsupport::PlainLzw(&S.Pixels[static_cast<std::size_t>(Box.Top) * S.Width + Box.Left],
                                 Box.Width, Box.Height, static_cast<std::size_t>(S.Width), Depth);
}

struct Case {
    const char *Name;
    // Colours in the table the pixels index.
    int Count;
    int ScreenWidth, ScreenHeight;
    gif::Rectangle Box;
    PixelAt Pixel;
};

const Case Cases[] = {
    {"OnePixel", 16, 1, 1, {0, 0, 1, 1}, [](int, int) { return std::uint8_t{7}; }},
    {"AllSixteenColoursInEveryRow",
     16,
     16,
     16,
     {0, 0, 16, 16},
     [](int X, int Y) { return static_cast<std::uint8_t>((X + Y) % 16); }},
    // About 70 times through the table of 4096 codes, starting again wherever it fills.
    {"NoiseFillsTheTableOfCodesManyTimes",
     16,
     640,
     480,
     {0, 0, 640, 480},
     [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 16); }},
    {"OneColourThroughout",
     16,
     640,
     480,
     {0, 0, 640, 480},
     [](int, int) { return std::uint8_t{9}; }},
    // Runs of 1000 pixels, so that most go on into the next row.
    {"RunsThatGoOnIntoTheNextRow",
     16,
     640,
     480,
     {0, 0, 640, 480},
     [](int X, int Y) { return static_cast<std::uint8_t>((Y * 640 + X) / 1000 % 16); }},
    // A wire frame's few lit pixels on black, as the recorder's frames are.
    {"ARectangleInTheBottomRightCorner",
     16,
     640,
     480,
     {600, 440, 40, 40},
     [](int X, int Y) { return static_cast<std::uint8_t>((X + 2 * Y) % 23 == 0 ? 15 : 0); }},
    {"TheLastRowOfTheScreen",
     16,
     640,
     480,
     {0, 479, 640, 1},
     [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 16); }},
    {"TheLastColumnOfTheScreen",
     16,
     640,
     480,
     {639, 0, 1, 480},
     [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 16); }},
    // Every other size of colour table: the smallest code size, 2, is a larger one than the
    // colour table's 1 bit a pixel; the largest, 8.
    {"TwoColours",
     2,
     300,
     200,
     {0, 0, 300, 200},
     [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 2); }},
    {"ThreeColoursInATableOfFour",
     3,
     300,
     200,
     {0, 0, 300, 200},
     [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 3); }},
    {"TwoHundredAndFiftySixColours", 256, 200, 200, {0, 0, 200, 200}, Noise},
    // Only the bits that index the table are coded.
    {"BitsAboveTheColourTableAreDropped",
     16,
     64,
     64,
     {0, 0, 64, 64},
     [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) | 0xF0); }},
    // Runs of one value whose bytes differ above the colour table's bits, so that they are one
    // run to the coder but not byte for byte.
    {"ARunOfOneValueInBytesThatDiffer",
     16,
     64,
     64,
     {0, 0, 64, 64},
     [](int X, int Y) {
         return static_cast<std::uint8_t>(((X / 9 + Y) % 3) | (Noise(X, Y) & 0xF0));
     }},
    // Runs of every length from 1 to 40 of two values, after strings of every kind, so that
    // the table holds long runs of each that are taken from part way along.
    {"RunsOfEveryLengthAfterEveryString",
     16,
     640,
     480,
     {0, 0, 640, 480},
     [](int X, int Y) {
         const int At = Y * 640 + X;
         return static_cast<std::uint8_t>(At % 41 < 1 + At / 41 % 40 ? Noise(At / 41, 0) % 2 * 7
                                                                     : 3);
     }},
    // Rows of one value from a column on to their end, that column a different one in each
    // row, in rows of a width that is no multiple of eight: a run ends on every pixel of a
    // row's last eight, and rows shorter than eight end in runs too.
    {"RunsThatEndAtEveryPlaceInARow",
     16,
     45,
     45,
     {0, 0, 45, 45},
     [](int X, int Y) { return static_cast<std::uint8_t>(X >= Y ? 5 + Y % 3 : Y % 2); }},
    {"RowsNarrowerThanEightPixels",
     16,
     640,
     480,
     {200, 100, 5, 40},
     [](int X, int Y) { return static_cast<std::uint8_t>(X >= Y % 6 ? 9 : 0); }},
    // A narrow box whose runs go on through several rows.
    {"RunsThroughSeveralRowsOfANarrowBox",
     16,
     640,
     480,
     {300, 100, 7, 300},
     [](int X, int Y) { return static_cast<std::uint8_t>((X + 640 * Y) / 40 % 5 == 0 ? 12 : 0); }},
};

void PrintTo(const Case &C, std::ostream *Os) {
    *Os << C.Name;
}

class EncodedPicture : public ::testing::TestWithParam<Case> {};

TEST_P(EncodedPicture, DecodesToThePixelsGiven) {
    const Case &C = GetParam();
    const Screen S = MakeScreen(C.ScreenWidth, C.ScreenHeight, C.Pixel);
    const std::vector<gif::Colour> Table = Colours(C.Count);
    gif::Bytes Out;
    gif::PutScreen(Out, S.Width, S.Height, Table.data(), C.Count);
    gif::PutLoopForever(Out);
    gif::PutControl(Out, gif::Disposal::Keep, 1234);
    gif::Encoder Coder(C.Count);
    PutFrame(Out, Coder, S, C.Box);
    Out.push_back(gif::Trailer);

    const DecodedGif Gif = DecodeGif(Out);
    ASSERT_EQ(Gif.Error, "");
    EXPECT_EQ(Gif.Width, S.Width);
    EXPECT_EQ(Gif.Height, S.Height);
    const int Size = gif::TableSize(C.Count);
    ASSERT_EQ(Gif.Colours.size(), static_cast<std::size_t>(Size));
    for (int I = 0; I < Size; ++I) {
        const gif::Colour Want = I < C.Count ? Table[I] : gif::Colour{};
        EXPECT_EQ(Gif.Colours[I], (std::array<std::uint8_t, 3>{Want.Red, Want.Green, Want.Blue}))
            << "colour " << I;
    }
    EXPECT_EQ(Gif.Loops, 0);
    ASSERT_EQ(Gif.Images.size(), 1U);
    const DecodedImage &Image = Gif.Images[0];
    EXPECT_EQ(Image.Delay, 1234);
    EXPECT_EQ(Image.Disposal, static_cast<int>(gif::Disposal::Keep));
    EXPECT_EQ(Image.Transparent, -1);
    EXPECT_FALSE(Image.Interlaced);
    EXPECT_FALSE(Image.OwnColourTable);
    EXPECT_EQ(Differs(Image, S, C.Box, Size), "");
}

// The pixels after the image descriptor are the plain greedy coder's, byte for byte: any other
// codes might decode as well, but make another file of the same run.
TEST_P(EncodedPicture, CodesTheBytesOfPlainGreedyLzw) {
    const Case &C = GetParam();
    const Screen S = MakeScreen(C.ScreenWidth, C.ScreenHeight, C.Pixel);
    gif::Encoder Coder(C.Count);
    gif::Bytes Out;
    PutFrame(Out, Coder, S, C.Box);
    EXPECT_EQ(gif::Bytes(Out.begin() + DescriptorSize, Out.end()), PlainLzwOf(S, C.Box, C.Count));
}

INSTANTIATE_TEST_SUITE_P(Gif, EncodedPicture, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &Info) {
                             return std::string(Info.param.Name);
                         });

// The code size grows by a bit at each power of two, and the decoder grows it on reading the
// code before the one that needs it: an image may end at any code, so every length up to a
// few hundred codes is tried, at the smallest code size, at the recorder's and the largest.
TEST(GifEncoder, AnImageOfAnyLengthEndsOnACodeTheDecoderReads) {
    for (const int Count : {2, 16, 256}) {
        gif::Encoder Coder(Count);
        for (int Length = 1; Length <= 700; ++Length) {
            SCOPED_TRACE(std::to_string(Count) + " colours, " + std::to_string(Length) + " pixels");
            const Screen S = MakeScreen(Length, 1, [Count](int X, int Y) {
                return static_cast<std::uint8_t>(Noise(X, Y) % Count);
            });
            const gif::Rectangle Box{0, 0, Length, 1};
            gif::Bytes Out;
            gif::PutScreen(Out, Length, 1, Colours(Count).data(), Count);
            PutFrame(Out, Coder, S, Box);
            Out.push_back(gif::Trailer);
            const DecodedGif Gif = DecodeGif(Out);
            ASSERT_EQ(Gif.Error, "");
            ASSERT_EQ(Gif.Images.size(), 1U);
            ASSERT_EQ(Differs(Gif.Images[0], S, Box, Count), "");
        }
    }
}

// As the recorder uses it: one encoder for frame after frame, each of them coded afresh
// whatever the one before left in the table of codes.
TEST(GifEncoder, OneEncoderCodesFrameAfterFrameEachAsGiven) {
    const Screen Noisy = MakeScreen(
        640, 480, [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 16); });
    const Screen Black = MakeScreen(640, 480, [](int, int) { return std::uint8_t{0}; });
    const Screen Lines = MakeScreen(640, 480, [](int X, int Y) {
        return static_cast<std::uint8_t>(X == Y || X == 639 - Y ? 14 : 0);
    });
    const struct {
        const Screen &From;
        gif::Rectangle Box;
    } Frames[] = {
        {Noisy, {0, 0, 640, 480}}, {Black, {0, 0, 640, 480}}, {Lines, {100, 50, 400, 400}},
        {Noisy, {3, 5, 7, 11}},    {Lines, {0, 0, 640, 480}}, {Black, {639, 479, 1, 1}},
    };
    gif::Encoder Coder(16);
    gif::Bytes Out;
    gif::PutScreen(Out, 640, 480, Colours(16).data(), 16);
    for (const auto &F : Frames) {
        gif::PutControl(Out, gif::Disposal::Keep, 4);
        PutFrame(Out, Coder, F.From, F.Box);
    }
    Out.push_back(gif::Trailer);
    const DecodedGif Gif = DecodeGif(Out);
    ASSERT_EQ(Gif.Error, "");
    ASSERT_EQ(Gif.Images.size(), std::size(Frames));
    for (std::size_t I = 0; I < std::size(Frames); ++I) {
        EXPECT_EQ(Differs(Gif.Images[I], Frames[I].From, Frames[I].Box, 16), "")
            << "frame " << I + 1;
    }
}

// What one frame leaves in the encoder's tables changes nothing in the next: each frame is
// the plain coder's bytes on its own.
TEST(GifEncoder, FrameAfterFrameEachIsCodedAsIfItWereTheFirst) {
    const Screen Runs = MakeScreen(640, 480, [](int X, int Y) {
        return static_cast<std::uint8_t>((X * X + Y) / 97 % 4 == 0 ? Noise(X, Y) % 16 : 0);
    });
    const Screen Noisy = MakeScreen(
        640, 480, [](int X, int Y) { return static_cast<std::uint8_t>(Noise(X, Y) % 16); });
    const struct {
        const Screen &From;
        gif::Rectangle Box;
    } Frames[] = {
        {Runs, {0, 0, 640, 480}}, {Noisy, {10, 10, 300, 300}}, {Runs, {100, 50, 400, 400}},
        {Runs, {0, 0, 640, 480}}, {Noisy, {3, 5, 7, 11}},      {Runs, {5, 5, 1, 1}},
    };
    gif::Encoder Coder(16);
    for (std::size_t I = 0; I < std::size(Frames); ++I) {
        gif::Bytes Out;
        PutFrame(Out, Coder, Frames[I].From, Frames[I].Box);
        EXPECT_EQ(gif::Bytes(Out.begin() + DescriptorSize, Out.end()),
                  PlainLzwOf(Frames[I].From, Frames[I].Box, 16))
            << "frame " << I + 1;
    }
}

} // namespace
