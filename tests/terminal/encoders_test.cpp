// The encoders give streams that decode back to the same pixels: sixel through libsixel's own
// decoder, kitty through base64 and zlib.
#include "platform/drivers/terminal/kitty.h"
#include "platform/drivers/terminal/sixel_encoder.h"

#include <sixel.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

TEST(SixelEncoder, AKnownFrameDecodesToTheSamePixels) {
    terminal::SixelEncoder Encoder;
    ASSERT_TRUE(Encoder.Ok());
    Encoder.SetPalette(Palette);
    for (auto [Width, Height] : {std::pair{37, 23}, std::pair{640, 480}, std::pair{1, 6}}) {
        SCOPED_TRACE(testing::Message() << Width << "x" << Height);
        const std::vector<std::uint8_t> Frame = KnownFrame(Width, Height);
        std::string Stream = Encoder.Encode(Frame.data(), Width, Height);
        // Pixels no sixel paints stay as they were, so a band's unused rows cover nothing.
        ASSERT_EQ(Stream.rfind("\x1bP0;1q", 0), 0u) << Stream.substr(0, 20);
        ASSERT_EQ(Stream.substr(Stream.size() - 2), "\x1b\\");

        unsigned char *Pixels = nullptr;
        unsigned char *DecodedPalette = nullptr;
        int DecodedWidth = 0, DecodedHeight = 0, Colours = 0;
        ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(
            reinterpret_cast<unsigned char *>(Stream.data()), static_cast<int>(Stream.size()),
            &Pixels, &DecodedWidth, &DecodedHeight, &DecodedPalette, &Colours, nullptr)));
        EXPECT_EQ(DecodedWidth, Width);
        EXPECT_EQ(DecodedHeight, Height);
        int Wrong = 0;
        for (int I = 0; I < Width * Height && I < DecodedWidth * DecodedHeight; ++I) {
            const int Index = Pixels[I];
            for (int C = 0; C < 3; ++C) {
                Wrong += DecodedPalette[Index * 3 + C] !=
                         terminal::ByteFromPercent(terminal::PercentFor(Palette[Frame[I]][C]));
            }
        }
        EXPECT_EQ(Wrong, 0);
        std::free(Pixels);
        std::free(DecodedPalette);
    }
}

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
    Encoder.SetPalette(Palette);
    const std::uint8_t Pixels[6] = {6, 6, 6, 6, 6, 6};
    const std::string Stream = Encoder.Encode(Pixels, 1, 6);
    EXPECT_NE(Stream.find(";2;67;33;0"), std::string::npos) << Stream;
}

// A picture defines a register for each colour it uses and for no other, and a run of one sixel
// is one repeat however long: neither costs bytes for nothing. The pixels still decode back.
TEST(SixelEncoder, DefinesOnlyTheRegistersItUsesAndRepeatsAWholeRunAtOnce) {
    terminal::SixelEncoder Encoder;
    Encoder.SetPalette(Palette);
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
        std::string Stream = Encoder.Encode(Frame.data(), Width, Height);
        std::size_t Defined = 0;
        for (std::size_t At = Stream.find(";2;"); At != std::string::npos;
             At = Stream.find(";2;", At + 1)) {
            ++Defined;
        }
        EXPECT_EQ(Defined, C.Colours.size());
        EXPECT_EQ(Stream.find("!255"), std::string::npos);
        EXPECT_NE(Stream.find("!1000~"), std::string::npos);

        unsigned char *Pixels = nullptr;
        unsigned char *DecodedPalette = nullptr;
        int DecodedWidth = 0, DecodedHeight = 0, Colours = 0;
        ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(
            reinterpret_cast<unsigned char *>(Stream.data()), static_cast<int>(Stream.size()),
            &Pixels, &DecodedWidth, &DecodedHeight, &DecodedPalette, &Colours, nullptr)));
        ASSERT_EQ(DecodedWidth * DecodedHeight, Width * Height);
        int Wrong = 0;
        for (int I = 0; I < Width * Height; ++I) {
            for (int K = 0; K < 3; ++K) {
                Wrong += DecodedPalette[Pixels[I] * 3 + K] !=
                         terminal::ByteFromPercent(terminal::PercentFor(Palette[Frame[I]][K]));
            }
        }
        EXPECT_EQ(Wrong, 0);
        std::free(Pixels);
        std::free(DecodedPalette);
    }
}

std::string Inflate(const std::string &Packed, std::size_t Size) {
    std::string Out(Size + 1, '\0');
    uLongf OutSize = static_cast<uLongf>(Out.size());
    if (uncompress(reinterpret_cast<Bytef *>(Out.data()), &OutSize,
                   reinterpret_cast<const Bytef *>(Packed.data()),
                   static_cast<uLong>(Packed.size())) != Z_OK) {
        return {};
    }
    Out.resize(OutSize);
    return Out;
}

std::string FromBase64(const std::string &Text) {
    const std::string Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    std::uint32_t Bits = 0;
    int Count = 0;
    for (char C : Text) {
        const std::size_t Value = Digits.find(C);
        if (Value == std::string::npos) {
            continue;
        }
        Bits = (Bits << 6) | static_cast<std::uint32_t>(Value);
        Count += 6;
        if (Count >= 8) {
            Count -= 8;
            Out.push_back(static_cast<char>((Bits >> Count) & 0xFF));
        }
    }
    return Out;
}

struct Chunk {
    std::string Keys;
    std::string Payload;
};

std::vector<Chunk> Chunks(const std::string &Stream) {
    std::vector<Chunk> Out;
    for (std::size_t At = 0; At < Stream.size();) {
        EXPECT_EQ(Stream.compare(At, 3, "\x1b_G"), 0);
        const std::size_t End = Stream.find("\x1b\\", At);
        const std::size_t Semicolon = Stream.find(';', At);
        if (End == std::string::npos || Semicolon > End) {
            ADD_FAILURE() << "an unfinished chunk at " << At;
            break;
        }
        Out.push_back({Stream.substr(At + 3, Semicolon - At - 3),
                       Stream.substr(Semicolon + 1, End - Semicolon - 1)});
        At = End + 2;
    }
    return Out;
}

TEST(KittyCommand, AKnownFrameDecodesToTheSamePixels) {
    for (auto [Width, Height] : {std::pair{37, 23}, std::pair{1280, 960}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << Width << "x" << Height);
        std::vector<std::uint8_t> Frame = KnownFrame(Width, Height);
        // Noise, so that the payload needs many chunks.
        for (std::size_t I = 0; I < Frame.size(); I += 7) {
            Frame[I] = static_cast<std::uint8_t>(((I * 2654435761u) >> 28) & 15);
        }
        const std::string Stream = terminal::KittyCommand("a=f,r=1,i=1,x=4,y=5", "a=f,r=1",
                                                          Frame.data(), Width, Height, Palette);
        const std::vector<Chunk> Parts = Chunks(Stream);
        ASSERT_FALSE(Parts.empty());
        EXPECT_EQ(Parts[0].Keys.rfind("a=f,r=1,i=1,x=4,y=5,f=24,o=z,s=" + std::to_string(Width) +
                                          ",v=" + std::to_string(Height) + ",",
                                      0),
                  0u)
            << Parts[0].Keys;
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
        const std::string Rgb = Inflate(FromBase64(Payload), Frame.size() * 3);
        ASSERT_EQ(Rgb.size(), Frame.size() * 3);
        int Wrong = 0;
        for (std::size_t I = 0; I < Frame.size(); ++I) {
            for (int C = 0; C < 3; ++C) {
                Wrong += static_cast<std::uint8_t>(Rgb[I * 3 + C]) != Palette[Frame[I]][C];
            }
        }
        EXPECT_EQ(Wrong, 0);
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
